// Checks of a page's structure as the browser laid it out, against what
// window.fffExpect (set by the document's expectation file) says the document
// holds: headings with their level and text, tables with their cells, lists with
// their items, the text at a centre or right tab stop placed where the stop says,
// and, for a page with embedded images, no request for another file.
window.addEventListener('load', () => {
  const fails = [];
  const check = (ok, what) => { if (!ok) fails.push(what); };
  const want = window.fffExpect || {};
  const norm = (t) => t.replace(/\s+/g, ' ').trim();

  const headings = [...document.querySelectorAll('body > h1, body > h2, body > h3, body > h4, body > h5, body > h6')]
    .map((h) => ({ level: parseInt(h.tagName.slice(1), 10), text: norm(h.textContent) }));
  for (const [level, text] of want.headings || []) {
    check(headings.some((h) => h.level === level && h.text === text),
          'no h' + level + ' reads "' + text + '" (headings: ' + JSON.stringify(headings.slice(0, 40)) + ')');
  }
  const bodyText = parseFloat(getComputedStyle(document.querySelector('body > p') || document.body).fontSize);
  check(Math.abs(bodyText - 16) < 0.5, 'body text is ' + bodyText + 'px, not 1rem');

  const tables = [...document.querySelectorAll('table')].map((t) =>
    [...t.rows].map((r) => [...r.cells].map((c) => norm(c.textContent))));
  for (const rows of want.tables || []) {
    const found = tables.find((t) => JSON.stringify(t) === JSON.stringify(rows));
    check(found, 'no table with the cells ' + JSON.stringify(rows) + ' (tables: ' + JSON.stringify(tables) + ')');
  }

  const lists = [...document.querySelectorAll('ul, ol')].map((l) => ({
    ordered: l.tagName === 'OL', items: [...l.children].filter((c) => c.tagName === 'LI').map((li) => norm(li.textContent)),
    markers: [...l.children].map((li) => getComputedStyle(li).display),
  }));
  for (const l of want.lists || []) {
    const found = lists.find((x) => x.ordered === l.ordered && x.items.length === l.items.length &&
                                    l.items.every((t, i) => x.items[i].startsWith(t)));
    check(found, 'no ' + (l.ordered ? 'ordered' : 'bullet') + ' list with the items ' + JSON.stringify(l.items));
    check(!found || found.markers.every((d) => d === 'list-item'), 'list items not shown as list items');
  }
  // The marker stands in the item's hanging first line: the item's text starts at
  // the item's own left edge, never to the left of it, under the marker.
  for (const li of document.querySelectorAll('li')) {
    const walker = document.createTreeWalker(li, NodeFilter.SHOW_TEXT);
    let node = walker.nextNode();
    while (node && !node.data.trim()) node = walker.nextNode();
    if (!node) continue;
    const range = document.createRange();
    range.setStart(node, node.data.search(/\S/));
    range.setEnd(node, node.data.search(/\S/) + 1);
    const first = range.getBoundingClientRect().left;
    const box = li.getBoundingClientRect();
    const contentLeft = box.left + parseFloat(getComputedStyle(li).paddingLeft);
    check(first >= contentLeft - 0.5,
          'list item text starts under its marker: ' + JSON.stringify(norm(li.textContent).slice(0, 30)));
  }

  // A segment after a centre or right tab: its centre or right edge at the stop,
  // measured from the left edge of the text column (the page's left margin).
  for (const t of want.tabs || []) {
    const seg = [...document.querySelectorAll('span.fff-tab')].find((s) => norm(s.textContent) === t.text);
    check(seg, 'no text "' + t.text + '" at a tab stop');
    if (!seg) continue;
    const p = seg.closest('p, li, h1, h2, h3, h4, h5, h6');
    check(seg.classList.contains(t.kind === 'right' ? 'fff-tab-right' : 'fff-tab-centre'),
          '"' + t.text + '" is not at a ' + t.kind + ' stop');
    const column = document.body.getBoundingClientRect().left + parseFloat(getComputedStyle(document.body).paddingLeft);
    const at = column + parseFloat(seg.getAttribute('data-stop'));
    const box = seg.getBoundingClientRect();
    const edge = t.kind === 'right' ? box.right : (box.left + box.right) / 2;
    check(Math.abs(edge - at) < 1.5, '"' + t.text + '" ends at ' + edge + 'px, its ' + t.kind + ' stop is at ' + at + 'px');
    // A leader: dots drawn under the whole gap between the text before the tab and
    // the segment, up to the stop, and the segment on an opaque ground over them.
    if (t.leader) {
      check(seg.classList.contains('fff-leader'), '"' + t.text + '" has no leader');
      const dots = seg.previousElementSibling && seg.previousElementSibling.previousElementSibling;
      check(dots && dots.classList.contains('fff-leader-dots'), 'no dots before "' + t.text + '"');
      if (dots) {
        const d = dots.getBoundingClientRect();
        const lead = getComputedStyle(dots, '::before').content;
        check(lead.replace(/[^.]/g, '').length >= 20, 'the dots before "' + t.text + '" are ' + lead);
        check(Math.abs(d.right - at) < 1.5, 'the dots before "' + t.text + '" end at ' + d.right + 'px, the stop is at ' + at + 'px');
        const prev = dots.previousElementSibling;
        const textEnd = prev ? prev.getBoundingClientRect().right : p.getBoundingClientRect().left;
        check(box.left - textEnd > 20, 'no gap for the dots before "' + t.text + '": ' + textEnd + ' to ' + box.left);
        check(d.left <= textEnd + 0.5 && d.right >= box.left - 0.5,
              'the dots before "' + t.text + '" (' + d.left + '-' + d.right + ') do not fill ' + textEnd + '-' + box.left);
        check(d.top < box.bottom && d.bottom > box.top, 'the dots before "' + t.text + '" are not on its line');
        check(getComputedStyle(seg).backgroundColor !== 'rgba(0, 0, 0, 0)', '"' + t.text + '" does not cover the dots');
        check(!prev || !prev.classList.contains('fff-tab') || getComputedStyle(prev).backgroundColor !== 'rgba(0, 0, 0, 0)',
              'the text at the stop before "' + t.text + '" does not cover the dots');
        const cover = getComputedStyle(dots.nextElementSibling, '::before');
        check(cover.backgroundColor !== 'rgba(0, 0, 0, 0)' && cover.content !== 'none',
              'the text before "' + t.text + '" does not cover the dots');
      }
    } else {
      check(!seg.classList.contains('fff-leader'), '"' + t.text + '" has a leader');
    }
    check(box.top >= p.getBoundingClientRect().top - 1 && box.bottom <= p.getBoundingClientRect().bottom + 1,
          '"' + t.text + '" is not on its paragraph\'s line: ' + box.top + '-' + box.bottom + ' in ' + p.getBoundingClientRect().top + '-' + p.getBoundingClientRect().bottom);
  }

  if (want.embedded) {
    const imgs = [...document.images];
    check(imgs.length > 0, 'no images');
    for (const img of imgs) {
      check(img.src.startsWith('data:'), 'the image ' + img.src.slice(0, 60) + ' is not embedded');
      check(img.complete && img.naturalWidth > 0, 'an embedded image did not decode');
    }
    // Nothing that loads names another file: every src and stylesheet link is a
    // data: URL, and the resources the page loaded (Chromium lists those it fetched
    // over a network) are none.
    const named = [...document.querySelectorAll('[src], link[href]')]
      .map((e) => e.getAttribute('src') || e.getAttribute('href')).filter((u) => !u.startsWith('data:'));
    check(named.length === 0, 'the page names other files: ' + JSON.stringify(named));
    const requests = performance.getEntriesByType('resource').map((e) => e.name).filter((n) => !n.startsWith('data:'));
    check(requests.length === 0, 'the page asked for ' + JSON.stringify(requests));
  }
  (window.fffChecks = window.fffChecks || []).push(...fails);
});

// The verdict, after every checker: into <pre id="fff-check"> for --dump-dom.
window.addEventListener('load', () => setTimeout(() => {
  const out = document.createElement('pre');
  out.id = 'fff-check';
  const fails = window.fffChecks || [];
  out.textContent = fails.length ? 'FAIL\n' + fails.join('\n') : 'PASS';
  document.body.appendChild(out);
}, 0));
