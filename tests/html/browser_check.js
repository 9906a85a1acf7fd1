// Checks of the handbook's page as the browser laid it out, run after the page and
// its image have loaded; what fails is added to window.fffChecks.
window.addEventListener('load', () => {
  const fails = [];
  const check = (ok, what) => { if (!ok) fails.push(what); };
  const bodyText = parseFloat(getComputedStyle(document.body).fontSize);

  // The text nodes of an element with what each is rendered in.
  const runs = (el) => {
    const out = [];
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      if (!n.data.trim()) continue;
      const s = getComputedStyle(n.parentElement);
      out.push({ text: n.data, bold: parseInt(s.fontWeight, 10) >= 600, size: parseFloat(s.fontSize) });
    }
    return out;
  };
  const paragraphs = [...document.querySelectorAll('body > p, body > h1, body > h2, body > h3, body > h4')];

  // Headings: the title and each section title, bold and larger than body text.
  const headings = ['The Flat File Handbook', '1. What a flat file is', '2. Switching things on and off',
    '3. Fonts, sizes and colours', '4. Paragraphs', '5. Tabs and line breaks', '6. Borders and shading',
    '7. Things the reader passes over', '8. Styles and definition files', '9. Links, headers and objects',
    '10. Numbers in arguments'];
  for (const h of headings) {
    const p = paragraphs.find((q) => q.textContent.trim() === h);
    check(p, 'no paragraph reads "' + h + '"');
    if (!p) continue;
    for (const r of runs(p)) {
      check(r.bold, 'heading "' + h + '" is not bold');
      check(r.size > bodyText * 1.3, 'heading "' + h + '" is ' + r.size + 'px, body text ' + bodyText + 'px');
    }
  }
  const title = paragraphs.find((q) => q.textContent.trim() === headings[0]);
  check(title && getComputedStyle(title).textAlign === 'center', 'the title is not centred');

  // Bold runs, and the text around them that must not be bold.
  const allRuns = paragraphs.flatMap(runs);
  const runWith = (t) => allRuns.find((r) => r.text.includes(t));
  for (const t of ['Bold', 'this is bold']) {
    const r = runWith(t);
    check(r && r.bold, 'the run "' + t + '" is not bold');
  }
  for (const t of [' and this is not', ' text, ']) {
    const r = runWith(t);
    check(r && !r.bold, 'the run "' + t + '" is bold');
  }

  // Every jump link leads to an element of the page.
  const links = [...document.querySelectorAll('a[href^="#"]')];
  check(links.some((a) => a.textContent.includes('back to the title')), 'no link "back to the title"');
  for (const a of links) {
    const id = decodeURIComponent(a.getAttribute('href').slice(1));
    check(id && document.getElementById(id), 'the link "' + a.textContent + '" leads to #' + id + ', which is not there');
  }
  const top = document.getElementById('Top');
  check(top && top.closest('p, h1') && top.closest('p, h1').textContent.includes('The Flat File Handbook'),
        'the destination Top is not at the title');

  // The object: its file loaded and laid out at one inch by half an inch.
  const img = document.querySelector('img.fff-object');
  check(img, 'no object image');
  if (img) {
    check(img.complete && img.naturalWidth > 0, 'the image ' + img.getAttribute('src') + ' did not load');
    const box = img.getBoundingClientRect();
    check(Math.round(box.width) === 96 && Math.round(box.height) === 48,
          'the image is ' + box.width + ' x ' + box.height + ' px, not 96 x 48');
  }

  // Header and footer: their text, the title and page number in them, above and
  // below the text.
  const header = document.querySelector('body > header');
  const footer = document.querySelector('body > footer');
  check(header && header.textContent.includes('The Flat File Handbook, page #'), 'header: ' + (header && header.textContent));
  check(footer && footer.textContent.includes('Printed from handbook.fff, page # of the handbook'),
        'footer: ' + (footer && footer.textContent));
  if (header && footer && paragraphs.length) {
    check(header.getBoundingClientRect().bottom <= paragraphs[0].getBoundingClientRect().top, 'the header is not above the text');
    check(footer.getBoundingClientRect().top >= paragraphs[paragraphs.length - 1].getBoundingClientRect().bottom,
          'the footer is not below the text');
  }
  check(header && runs(header).some((r) => r.text.includes('The Flat File Handbook')) &&
        getComputedStyle(header.querySelector('i') || header).fontStyle === 'italic',
        'the title in the header is not in the style Emph (italic)');

  (window.fffChecks = window.fffChecks || []).push(...fails);
});
