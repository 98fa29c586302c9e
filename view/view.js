// SPDX-License-Identifier: MIT
// The drinks view: every record of a drinks.json (format drinkconv-1, as
// the program writes it) as a card, with a search, the four coded fields as
// facets, a sort and a print layout. It stands alone, needing nothing of
// the page around it but an element to fill, so that any page holding the
// program's JSON can show the same view:
//
//   const view = DrinksView.create(element);
//   view.showText(jsonText, {source: 'where the drinks came from'});
//   view.status('loading', 'Listing the drinks…');
//
// create(element, {opens: false}) leaves out the view's own control for
// opening a saved file, for a page that holds its drinks itself.
//
// Every text from the data goes in as text (textContent, append), never as
// markup.

'use strict';

const DrinksView = (() => {
  // A saved file larger than this is not read at all: it is more text than
  // the engines make one string of (Chromium's longest is 2^29 - 24).
  const byteLimit = 512 * 1024 * 1024;
  // The tallest the list is laid out: engines keep a box's height in 1/64
  // of a pixel in 32 bits (33,554,431 px at most). A longer list stands in
  // this height, each pixel of scroll still a pixel of cards (see place).
  const tallest = 8000000;
  // Printing makes a card of every drink shown; past this, it asks for a
  // narrower list first.
  const printLimit = 1000;
  // The count is announced once the user pauses, not on every keystroke.
  const countDelay = 250;
  const fields = [
    {key: 'drink_type', legend: 'Drink type'},
    {key: 'temperature', legend: 'Temperature'},
    {key: 'serve_at', legend: 'Serve at'},
    {key: 'seasons', legend: 'Season'},
  ];
  const marksText = {
    'codes-cut-short': 'Its codes are cut short: the coded records ended inside them.',
    'no-partner-line': 'It has no line of notes: the notes had ended before it.',
  };
  const numbers = new Intl.NumberFormat();
  let made = 0;

  function make(tag, className, text) {
    const node = document.createElement(tag);
    if (className) {
      node.className = className;
    }
    if (text !== undefined) {
      node.textContent = text;
    }
    return node;
  }

  function plural(count, word) {
    return `${numbers.format(count)} ${word}${count === 1 ? '' : 's'}`;
  }

  // Case and accents fall away: "Glögg" and "GLOGG" both become "glogg".
  function folded(text) {
    return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
  }

  const isText = value => typeof value === 'string';
  const isLabels = value => Array.isArray(value) && value.every(label => isText(label) && label !== '');

  function isRecord(record) {
    return record !== null && typeof record === 'object' && Number.isInteger(record.record) && record.record >= 1 &&
      isText(record.name) && isText(record.codes) && isText(record.text) &&
      (record.notes === null || isText(record.notes)) && fields.every(field => isLabels(record[field.key]));
  }

  // The whole of a drinks.json, or null for anything else.
  function parsed(text) {
    let data;
    try {
      data = JSON.parse(text);
    } catch (error) {
      return null;
    }
    if (data === null || typeof data !== 'object' || data.format !== 'drinkconv-1' || !isText(data.code_page) ||
        !Array.isArray(data.records) || !(data.trailing_text === null || isText(data.trailing_text))) {
      return null;
    }
    return data.records.every(isRecord) ? data : null;
  }

  // The marks a record carries when no warnings came with it: what the
  // record itself shows, as the program's warnings would name it.
  function marksOfRecords(records) {
    const marks = new Map();
    for (const record of records) {
      const kinds = [];
      if (record.codes.length < 14) {
        kinds.push('codes-cut-short');
      }
      if (record.notes === null) {
        kinds.push('no-partner-line');
      }
      if (kinds.length > 0) {
        marks.set(record.record, kinds);
      }
    }
    return marks;
  }

  function marksOfWarnings(warnings) {
    const marks = new Map();
    for (const warning of warnings) {
      if (marksText[warning.kind]) {
        marks.set(warning.record, (marks.get(warning.record) || []).concat(warning.kind));
      }
    }
    return marks;
  }

  // One drink as a card; the same for the list and for print.
  function card(record, marks) {
    const item = make('li', 'drink');
    const article = make('article');
    const heading = make('h3', 'drink-heading');
    heading.append(make('span', 'drink-number', numbers.format(record.record)), ' ',
                   make('span', 'drink-name', record.name));
    article.append(heading);
    const kinds = marks.get(record.record) || [];
    for (const kind of kinds) {
      article.append(make('p', 'drink-mark', marksText[kind]));
    }
    const list = make('dl', 'drink-fields');
    for (const field of fields) {
      const labels = record[field.key];
      if (labels.length === 0) {
        continue;
      }
      const group = make('div');
      group.dataset.field = field.key;
      const chips = make('dd');
      for (const label of labels) {
        chips.append(make('span', 'chip', label), ' ');
      }
      group.append(make('dt', '', field.legend), chips);
      list.append(group);
    }
    if (list.firstChild) {
      article.append(list);
    }
    article.append(make('p', 'drink-text', record.text));
    if (record.notes !== null) {
      article.append(make('p', 'drink-notes', record.notes));
    }
    item.append(article);
    return item;
  }

  function create(container, settings = {}) {
    made += 1;
    const id = name => `drinks-${name}${made === 1 ? '' : '-' + made}`;
    const view = {};
    let data = null;
    let marks = new Map();
    // The records' folded texts, one after another, a line feed after
    // each (a term holds no white space, so none spans two), and where
    // each starts. Each field's labels in order, numbered on from field to
    // field (the first of each is labelBase[group]). A field may have any
    // number of labels, but records share a few sets of them: each field's
    // sets (by their labels' numbers), and each record's set in each field.
    let folds = '';
    let foldStarts = new Int32Array(1);
    let labels = [];
    let labelBase = [];
    let sets = [];
    let setOf = [];
    let byName = null;
    // A 1 for each label chosen, and how many each field has chosen.
    let selected = new Uint8Array(0);
    let selectedCount = [0, 0, 0, 0];
    let terms = [];
    // For each record, how many of the search's terms it holds.
    let found = new Uint8Array(0);
    let shown = new Int32Array(0);
    let shownCount = 0;
    let heights = new Float32Array(0);
    let estimate = 160;
    let countTimer = 0;
    let framePending = false;
    // The places in the list shown of the cards in the document.
    let rendered = {start: 0, end: 0};
    let measuredWidth = 0;
    // Where the list's top is in the cards' own height (see place), and the
    // scroll into the list it was worked out at.
    let shift = 0;
    let lastSeen = 0;
    const collator = new Intl.Collator(undefined, {numeric: true});

    container.classList.add('drinks-view');
    container.dataset.view = 'empty';
    const heading = make('h2', '', 'Drinks');
    heading.id = id('heading');
    container.setAttribute('aria-labelledby', heading.id);

    const open = make('div', 'drinks-open');
    const openInput = make('input');
    openInput.type = 'file';
    openInput.id = id('open');
    openInput.accept = '.json,application/json';
    const openLabel = make('label', '', 'Open a saved ');
    openLabel.htmlFor = openInput.id;
    const jsonName = make('span');
    jsonName.dataset.file = 'json';
    openLabel.append(jsonName);
    open.append(openLabel, openInput);
    open.hidden = settings.opens === false;

    const note = make('p', 'drinks-note');
    note.id = id('note');
    note.setAttribute('role', 'status');
    const source = make('p', 'drinks-source');
    source.id = id('source');

    const body = make('div', 'drinks-body');
    body.hidden = true;
    const controls = make('div', 'drinks-controls');
    const searchRow = make('div', 'drinks-search');
    const search = make('input');
    search.type = 'search';
    search.id = id('search');
    search.autocomplete = 'off';
    search.spellcheck = false;
    const searchLabel = make('label', '', 'Search names, recipes and notes');
    searchLabel.htmlFor = search.id;
    searchRow.append(searchLabel, search);
    const sortRow = make('div', 'drinks-sort');
    const sort = make('select');
    sort.id = id('sort');
    sort.append(new Option('record number', 'record'), new Option('name', 'name'));
    const sortLabel = make('label', '', 'Sort by');
    sortLabel.htmlFor = sort.id;
    sortRow.append(sortLabel, sort);
    const facets = make('div', 'drinks-facets');
    facets.id = id('facets');
    // On a narrow screen the facets fold away behind this one control
    // (view.css shows it there alone).
    const fold = make('button', 'drinks-fold', 'Filters');
    fold.type = 'button';
    fold.id = id('fold');
    fold.setAttribute('aria-controls', facets.id);
    fold.setAttribute('aria-expanded', 'false');
    const buttons = make('div', 'drinks-buttons');
    const clear = make('button', '', 'Clear filters');
    clear.type = 'button';
    clear.id = id('clear');
    const print = make('button', '', 'Print these drinks');
    print.type = 'button';
    print.id = id('print');
    const printNote = make('span', 'drinks-print-note',
                           `Narrow the list to ${numbers.format(printLimit)} drinks or fewer to print them.`);
    printNote.id = id('print-note');
    printNote.hidden = true;
    buttons.append(clear, print, printNote);
    controls.append(searchRow, sortRow, fold, facets, buttons);

    const count = make('p', 'drinks-count');
    count.id = id('count');
    count.setAttribute('role', 'status');
    const noMatch = make('p', 'drinks-no-match', 'No drink matches: change the search or clear the filters.');
    noMatch.hidden = true;
    // The list scrolls with the page: a box of its own would clip cards
    // at its edges, and a phone's screen has no room for a second scroller.
    const list = make('ol', 'drinks-list');
    list.id = id('list');
    list.setAttribute('role', 'list');
    list.setAttribute('aria-labelledby', heading.id);
    const trailing = make('div', 'drinks-trailing');
    trailing.hidden = true;
    const printList = make('ol', 'drinks-print');
    printList.setAttribute('role', 'list');
    body.append(controls, count, noMatch, list, trailing);
    container.replaceChildren(heading, open, note, source, body, printList);

    // The view is busy while, and only while, it is loading.
    function setState(state) {
      container.dataset.view = state;
      if (state === 'loading') {
        container.setAttribute('aria-busy', 'true');
      } else {
        container.removeAttribute('aria-busy');
      }
    }

    // The facets of the data now shown: a checkbox per label, in the
    // reader's order of the labels, which stay put whatever is chosen.
    function buildFacets() {
      facets.replaceChildren();
      fields.forEach((field, group) => {
        const set = make('fieldset');
        set.append(make('legend', '', field.legend));
        labels[group].forEach((label, place) => {
          const box = make('input');
          box.type = 'checkbox';
          box.value = label;
          box.dataset.group = group;
          box.dataset.label = labelBase[group] + place;
          box.checked = selected[labelBase[group] + place] === 1;
          const line = make('label', 'facet');
          line.append(box, ' ', make('span', 'facet-label', label), ' ', make('span', 'facet-count'));
          set.append(line);
        });
        facets.append(set);
      });
    }

    function index(records) {
      labels = fields.map(field => {
        const seen = new Set();
        for (const record of records) {
          for (const label of record[field.key]) {
            seen.add(label);
          }
        }
        return Array.from(seen).sort(collator.compare);
      });
      labelBase = labels.map((_, group) => labels.slice(0, group).reduce((sum, list) => sum + list.length, 0));
      sets = [];
      setOf = fields.map((field, group) => {
        const numbered = new Map(labels[group].map((label, place) => [label, labelBase[group] + place]));
        const known = new Map();
        const list = [];
        const of = new Int32Array(records.length);
        records.forEach((record, at) => {
          const key = record[field.key].join('\n');
          if (!known.has(key)) {
            known.set(key, list.length);
            list.push(Array.from(new Set(record[field.key]), label => numbered.get(label)));
          }
          of[at] = known.get(key);
        });
        sets.push(list);
        return of;
      });
      const texts = records.map(record => folded(`${record.name}\n${record.text}\n${record.notes || ''}\n`));
      foldStarts = new Int32Array(records.length + 1);
      texts.forEach((text, at) => { foldStarts[at + 1] = foldStarts[at] + text.length; });
      folds = texts.join('');
      found = new Uint8Array(records.length);
      byName = null;
    }

    function order() {
      const count = data.records.length;
      if (sort.value !== 'name') {
        return null;
      }
      if (!byName) {
        const names = data.records.map(record => record.name);
        byName = Int32Array.from({length: count}, (_, at) => at)
          .sort((a, b) => collator.compare(names[a], names[b]) || a - b);
      }
      return byName;
    }

    // Counts in `found` the terms each record holds, term by term: each is
    // looked for in all the folded texts at once, and a record counts it
    // only if it held every term before it.
    function findTerms() {
      found.fill(0);
      terms.forEach((term, held) => {
        let at = 0;
        for (let from = folds.indexOf(term); from >= 0; from = folds.indexOf(term, foldStarts[at + 1])) {
          while (foldStarts[at + 1] <= from) {
            at += 1;
          }
          if (found[at] === held) {
            found[at] = held + 1;
          }
        }
      });
    }

    // The drinks the search and the chosen labels leave, and for each label
    // the drinks all the other filters leave with it: checking it would
    // give that many (or add that many, within its group).
    function apply() {
      const records = data.records.length;
      const sequence = order();
      const wanted = terms.length;
      if (wanted > 0) {
        findTerms();
      }
      // For each field, whether each set passes its filter (has a label
      // chosen, or none is chosen), and how many of the drinks counted have it.
      const passing = sets.map((list, group) =>
        Uint8Array.from(list, numbers => selectedCount[group] === 0 || numbers.some(number => selected[number] === 1)));
      const counts = sets.map(list => new Int32Array(list.length));
      const [set0, set1, set2, set3] = setOf;
      const [pass0, pass1, pass2, pass3] = passing;
      const [count0, count1, count2, count3] = counts;
      let total = 0;
      for (let step = 0; step < records; ++step) {
        const at = sequence ? sequence[step] : step;
        if (wanted > 0 && found[at] !== wanted) {
          continue;
        }
        const a = set0[at];
        const b = set1[at];
        const c = set2[at];
        const d = set3[at];
        // A bit for each field whose filter the drink fails.
        const failing = (pass0[a] ^ 1) | (pass1[b] ^ 1) << 1 | (pass2[c] ^ 1) << 2 | (pass3[d] ^ 1) << 3;
        if (failing === 0) {
          shown[total++] = at;
          count0[a] += 1;
          count1[b] += 1;
          count2[c] += 1;
          count3[d] += 1;
        } else if (failing === 1) {
          count0[a] += 1;
        } else if (failing === 2) {
          count1[b] += 1;
        } else if (failing === 4) {
          count2[c] += 1;
        } else if (failing === 8) {
          count3[d] += 1;
        }
      }
      const tallies = new Int32Array(selected.length);
      sets.forEach((list, group) => list.forEach((numbers, set) => {
        for (const number of numbers) {
          tallies[number] += counts[group][set];
        }
      }));
      shownCount = total;
      for (const box of facets.querySelectorAll('input')) {
        const tally = tallies[box.dataset.label];
        box.parentNode.lastChild.textContent = `(${numbers.format(tally)})`;
        // A chosen label stays usable, so that it can always be unchosen.
        box.disabled = tally === 0 && !box.checked;
      }
      const filtering = terms.length > 0 || selectedCount.some(count => count !== 0);
      clear.disabled = !filtering;
      const chosen = selectedCount.reduce((sum, count) => sum + count, 0);
      fold.textContent = chosen === 0 ? 'Filters' : `Filters (${numbers.format(chosen)} chosen)`;
      noMatch.hidden = total !== 0;
      list.hidden = total === 0;
      const printable = total > 0 && total <= printLimit;
      print.disabled = !printable;
      printNote.hidden = total <= printLimit;
      if (printNote.hidden) {
        print.removeAttribute('aria-describedby');
      } else {
        print.setAttribute('aria-describedby', printNote.id);
      }
      setState(total === 0 ? 'no-match' : filtering ? 'filtered' : 'listed');
      // A list scrolled past shrinks under the reader: its start comes back.
      if (list.getBoundingClientRect().top < 0) {
        count.scrollIntoView({block: 'start'});
      }
      render(true);
      announceSoon();
    }

    function announceSoon() {
      clearTimeout(countTimer);
      countTimer = setTimeout(() => {
        count.textContent = `Showing ${numbers.format(shownCount)} of ${plural(data.records.length, 'drink')}`;
      }, countDelay);
    }

    function heightOf(at) {
      return heights[at] || estimate;
    }

    // Where the list's top is in the cards' own height when the list is
    // taller than the engines lay out: the list then stands in `tallest`
    // pixels. The cards' height is cut into stretches of a hundredth of
    // that, each shown shifted up by one step more than the one before,
    // the steps adding up to what the list is taller by. Within a stretch
    // a pixel of scroll is a pixel of cards; crossing into the next, the
    // window is scrolled back by a step, which moves nothing on the
    // screen; a jump (the scroll bar, Home, End) goes to the stretch at
    // the same share of the list. `seen` is the scroll into the list.
    function place(seen, height, view) {
      if (height <= tallest) {
        return {at: seen, shift: 0};
      }
      const stretch = tallest / 100;
      const stretches = Math.floor(height / stretch);
      const shiftAt = y => Math.min(stretches - 1, Math.floor(y / stretch)) * (height - tallest) / (stretches - 1);
      if (Math.abs(seen - lastSeen) > view) {
        const jumped = shiftAt(seen * (height - view) / (tallest - view));
        return {at: seen + jumped, shift: jumped};
      }
      return {at: seen + shift, shift: shiftAt(seen + shift)};
    }

    // Only the cards in the window's view, and half a view more, are in
    // the document; padding above and below stands for the rest, at the
    // heights measured so far and an estimate for those never shown.
    // A scroll within the cards already there changes nothing, so that
    // what reads the page (a screen reader, a checker) keeps its nodes.
    function render(force) {
      framePending = false;
      if (!data) {
        return;
      }
      const view = Math.max(window.innerHeight, 400);
      const seenNow = Math.max(0, -list.getBoundingClientRect().top);
      let height = 0;
      for (let at = 0; at < shownCount; ++at) {
        height += heightOf(shown[at]);
      }
      const placed = place(seenNow, height, view);
      const seen = placed.at;
      // The first card to put in, half a view above the window, with the
      // height above it; and the first and last cards in the window.
      const top = Math.max(0, seen - view / 2);
      let start = 0;
      let above = 0;
      while (start < shownCount && above + heightOf(shown[start]) <= top) {
        above += heightOf(shown[start]);
        start += 1;
      }
      let first = start;
      let y = above;
      for (; first < shownCount && y + heightOf(shown[first]) <= seen; ++first) {
        y += heightOf(shown[first]);
      }
      let last = first;
      for (; last < shownCount - 1 && y + heightOf(shown[last]) <= seen + view; ++last) {
        y += heightOf(shown[last]);
      }
      if (force !== true && placed.shift === shift && first >= rendered.start && last < rendered.end) {
        lastSeen = seenNow;
        return;
      }
      const bottom = seen + view * 1.5;
      const items = [];
      let end = start;
      for (y = above; end < shownCount && y < bottom; ++end) {
        const item = card(data.records[shown[end]], marks);
        item.setAttribute('aria-posinset', end + 1);
        item.setAttribute('aria-setsize', shownCount);
        items.push(item);
        y += heightOf(shown[end]);
      }
      list.replaceChildren(...items);
      rendered = {start, end};
      measuredWidth = list.clientWidth;
      let measured = 0;
      let sum = 0;
      let inPlace = 0;
      items.forEach((item, offset) => {
        const itemHeight = item.getBoundingClientRect().height;
        if (itemHeight > 0) {
          heights[shown[start + offset]] = itemHeight;
          measured += 1;
          sum += itemHeight;
        }
        inPlace += heightOf(shown[start + offset]);
      });
      const guessed = measured > 0 && estimate === 160;
      if (guessed) {
        estimate = sum / measured;
      }
      // Below the cards put in: the height of the list less what they were
      // thought to take before they were measured, unless the estimate of
      // all the others has changed.
      let below = height - y;
      if (guessed) {
        below = 0;
        for (let rest = end; rest < shownCount; ++rest) {
          below += heightOf(shown[rest]);
        }
      }
      const paddingTop = Math.max(0, above - placed.shift);
      list.style.paddingTop = `${paddingTop}px`;
      list.style.paddingBottom = `${Math.max(0, Math.min(below, tallest - paddingTop - inPlace))}px`;
      shift = placed.shift;
      lastSeen = seen - shift;
      if (lastSeen !== seenNow) {
        window.scrollBy(0, lastSeen - seenNow);
      }
    }

    function renderSoon() {
      if (!framePending) {
        framePending = true;
        requestAnimationFrame(render);
      }
    }

    function fillPrint() {
      if (!data || shownCount === 0 || shownCount > printLimit) {
        printList.replaceChildren();
        return;
      }
      const items = [];
      for (let step = 0; step < shownCount; ++step) {
        items.push(card(data.records[shown[step]], marks));
      }
      printList.replaceChildren(...items);
    }

    search.addEventListener('input', () => {
      terms = folded(search.value).split(/\s+/).filter(Boolean);
      if (data) {
        apply();
      }
    });
    sort.addEventListener('change', () => { if (data) apply(); });
    facets.addEventListener('change', event => {
      const box = event.target;
      const group = Number(box.dataset.group);
      selected[Number(box.dataset.label)] = box.checked ? 1 : 0;
      selectedCount[group] += box.checked ? 1 : -1;
      apply();
    });
    fold.addEventListener('click', () => {
      const open = fold.getAttribute('aria-expanded') !== 'true';
      fold.setAttribute('aria-expanded', String(open));
      container.dataset.facets = open ? 'open' : 'folded';
    });
    clear.addEventListener('click', () => {
      choose([[], [], [], []]);
      for (const box of facets.querySelectorAll('input')) {
        box.checked = false;
      }
      search.value = '';
      terms = [];
      apply();
      search.focus();
    });
    print.addEventListener('click', () => {
      fillPrint();
      window.print();
    });
    window.addEventListener('beforeprint', fillPrint);
    window.addEventListener('afterprint', () => printList.replaceChildren());
    window.addEventListener('scroll', renderSoon, {passive: true});
    window.addEventListener('resize', renderSoon);
    // Another width wraps the cards anew: every height measured is stale.
    // The list shown at last, at the width it was measured at, is not.
    new ResizeObserver(() => {
      if (data && list.clientWidth > 0 && list.clientWidth !== measuredWidth) {
        measuredWidth = list.clientWidth;
        heights.fill(0);
        estimate = 160;
        rendered = {start: 0, end: 0};
        renderSoon();
      }
    }).observe(list);
    openInput.addEventListener('change', () => {
      const file = openInput.files[0];
      if (file) {
        view.openFile(file).then(listed => {
          if (listed && view.onOpen) {
            view.onOpen(file);
          }
        });
      }
    });

    function withdraw() {
      data = null;
      clearTimeout(countTimer);
      body.hidden = true;
      source.textContent = '';
      count.textContent = '';
      list.replaceChildren();
      printList.replaceChildren();
    }

    // The one setter of what the view says. `state` is 'empty' (nothing
    // listed; the sentence says how to list something), 'loading' or
    // 'failed' (nothing listed: `sentence` in place of the list), or
    // 'refused' (`sentence`, and what is listed, or loading, stays).
    function status(state, sentence) {
      if (state !== 'refused') {
        withdraw();
        setState(state);
      }
      note.textContent = state === 'empty'
        ? 'Convert a database, or open a saved drinks file, to list its drinks here.' : sentence;
    }
    view.status = status;

    // Chooses the labels named in `chosen`, a list per field, that the
    // data has.
    function choose(chosen) {
      selected = Uint8Array.from(labels.flatMap((list, group) => list.map(label => chosen[group].includes(label))));
      selectedCount = labels.map((list, group) => chosen[group].filter(label => list.includes(label)).length);
    }

    // Lists the drinks of `parsedData`, a drinks.json already checked.
    // `options.marks` maps record numbers to the warnings naming them;
    // `options.keep` keeps the search and the chosen labels that still exist.
    function show(parsedData, options) {
      const keep = options.keep && data;
      const chosen = fields.map((_, group) =>
        keep ? labels[group].filter((__, place) => selected[labelBase[group] + place] === 1) : []);
      withdraw();
      data = parsedData;
      marks = options.marks || marksOfRecords(data.records);
      index(data.records);
      choose(chosen);
      if (!keep) {
        search.value = '';
        terms = [];
        sort.value = 'record';
      }
      shown = new Int32Array(data.records.length);
      heights = new Float32Array(data.records.length);
      estimate = 160;
      buildFacets();
      trailing.hidden = data.trailing_text === null;
      trailing.replaceChildren();
      if (data.trailing_text !== null) {
        trailing.append(make('h3', '', 'After the last record'), make('p', 'drink-text', data.trailing_text));
      }
      note.textContent = '';
      source.textContent = options.source;
      body.hidden = false;
      apply();
    }

    // The text of a drinks.json: listed, or refused with one sentence and
    // nothing else changed. Returns whether it was listed.
    view.showText = (text, options) => {
      const given = parsed(text);
      if (!given) {
        status('refused', `${options.name || 'The file'} is not a drinks file that drinkconv wrote ` +
                          '(JSON of format drinkconv-1): nothing else has changed.');
        return false;
      }
      show(given, {...options, marks: options.warnings ? marksOfWarnings(options.warnings) : null});
      return true;
    };

    // A file the user chose or dropped.
    view.openFile = file => {
      if (file.size > byteLimit) {
        status('refused', `${file.name} is too large to list, more than the ` +
                          `${numbers.format(byteLimit / 1024 / 1024)} MiB a browser reads as one text: ` +
                          'nothing else has changed.');
        return Promise.resolve(false);
      }
      return file.text().then(
        text => view.showText(text, {name: file.name, source: `The drinks saved in ${file.name}.`}),
        error => {
          status('refused', `${file.name} could not be read (${error.message}): nothing else has changed.`);
          return false;
        });
    };

    status('empty');
    return view;
  }

  return {create};
})();
