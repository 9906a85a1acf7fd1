// What examples/manual.fff holds, for structure_check.js.
window.fffExpect = {
  headings: [
    [1, 'Kestrel 4 Weather Station'], [1, 'Contents'], [1, '1. Safety first'], [1, '2. What is in the box'],
    [1, '3. Setting up the station'], [2, '3.1 Choosing a place'], [2, '3.2 Mounting, step by step'],
    [1, '4. The display unit'], [1, '5. Reading the measurements'], [1, '6. Calibration'],
    [1, '7. Care and maintenance'], [1, '8. Troubleshooting'], [1, '9. Specifications'], [1, '10. Glossary'],
  ],
  tables: [
    [['Part', 'Quantity', 'Item number'], ['Sensor head with wind vane', '1', 'K4-100'], ['Cup anemometer', '1', 'K4-110'],
     ['Display unit', '1', 'K4-200'], ['Mast bracket and clamps', '2', 'K4-310'], ['AA batteries, 1.5 V', '4', '\u2014']],
    [['Measurement', 'Range', 'Resolution'], ['Temperature', '\u201340 to +60\u00b0C', '0.1\u00b0C'],
     ['Relative humidity', '1 to 99 %', '1 %'], ['Air pressure', '700 to 1100 hPa', '0.1 hPa'],
     ['Wind speed', '0 to 50 m/s', '0.1 m/s'], ['Wind direction', '16 points', '22.5\u00b0']],
  ],
  lists: [
    { ordered: true, items: ['Fix the two clamps', 'Slide the sensor head', 'Push the anemometer', 'Tighten the clamps',
                             'Put the batteries'] },
    { ordered: true, items: ['Hold Set for five seconds', 'Press Mode', 'After the last offset'] },
  ],
};
