// What examples/handbook.fff holds, for structure_check.js.
window.fffExpect = {
  headings: [
    [1, 'The Flat File Handbook'], [2, '1. What a flat file is'], [2, '2. Switching things on and off'],
    [2, '3. Fonts, sizes and colours'], [2, '4. Paragraphs'], [2, '5. Tabs and line breaks'],
    [2, '6. Borders and shading'], [2, '7. Things the reader passes over'], [2, '8. Styles and definition files'],
    [2, '9. Links, headers and objects'], [2, '10. Numbers in arguments'],
  ],
  tables: [[['Name', 'Role', 'Since'], ['Ada', 'Reader', '2026'], ['Grace', 'Host', '2026']]],
  tabs: [{ text: 'Contents', kind: 'centre' }, { text: 'page 7', kind: 'right', leader: true }],
};
