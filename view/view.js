// SPDX-License-Identifier: MIT
// The drinks view: every record of a drinks.json (format drinkconv-1, as
// the program writes it) as a card, with a search, the four coded fields as
// facets, a sort and a print layout. It stands alone, needing nothing of
// the page around it but an element to fill, so that any page holding the
// program's JSON can show the same view:
//
//   const view = DrinksView.create(element);
//   view.showText(jsonText, {source: 'where the drinks came from'});
//
// Every text from the data goes in as text (textContent, append), never as
// markup.

'use strict';

const DrinksView = (() => {
  // Past this many drinks the view says so instead of listing them: the
  // list's height in pixels nears what engines give one element, and the
  // records alone would take hundreds of megabytes.
  const limit = 100000;
  // A saved file larger than this is not read at all: 100,000 records of
  // the longest lines the program writes fit well inside it.
  const byteLimit = 128 * 1024 * 1024;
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

  function create(container) {
    made += 1;
    const id = name => `drinks-${name}${made === 1 ? '' : '-' + made}`;
    const view = {};
    let data = null;
    let marks = new Map();
    // For each record: its folded text, and a bit per label in each field.
    let keys = [];
    let masks = [];
    let labels = [];
    let byName = null;
    let selected = [0, 0, 0, 0];
    let terms = [];
    let shown = new Int32Array(0);
    let shownCount = 0;
    let heights = new Float32Array(0);
    let estimate = 160;
    let countTimer = 0;
    let framePending = false;
    // The places in the list shown of the cards in the document.
    let rendered = {start: 0, end: 0};
    let measuredWidth = 0;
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
    controls.append(searchRow, sortRow, facets, buttons);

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

    function setState(state) {
      container.dataset.view = state;
    }

    // The facets of the data now shown: a checkbox per label, in the
    // reader's order of the labels, which stay put whatever is chosen.
    function buildFacets() {
      facets.replaceChildren();
      fields.forEach((field, group) => {
        const set = make('fieldset');
        set.append(make('legend', '', field.legend));
        labels[group].forEach((label, bit) => {
          const box = make('input');
          box.type = 'checkbox';
          box.value = label;
          box.dataset.group = group;
          box.dataset.bit = bit;
          box.checked = (selected[group] & (1 << bit)) !== 0;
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
      const bits = labels.map(list => new Map(list.map((label, bit) => [label, 1 << bit])));
      masks = fields.map((field, group) => {
        const mask = new Int32Array(records.length);
        records.forEach((record, at) => {
          for (const label of record[field.key]) {
            mask[at] |= bits[group].get(label);
          }
        });
        return mask;
      });
      keys = records.map(record => folded(`${record.name}\n${record.text}\n${record.notes || ''}`));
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

    // The drinks the search and the chosen labels leave, and for each label
    // the drinks all the other filters leave with it: checking it would
    // give that many (or add that many, within its group).
    function apply() {
      const records = data.records.length;
      const sequence = order();
      const tallies = labels.map(list => new Int32Array(list.length));
      const chosen = selected;
      const wanted = terms;
      let total = 0;
      for (let step = 0; step < records; ++step) {
        const at = sequence ? sequence[step] : step;
        let failing = 0;
        let failed = -1;
        if (wanted.length > 0) {
          const key = keys[at];
          for (const term of wanted) {
            if (!key.includes(term)) {
              failing = 2;
              break;
            }
          }
        }
        if (failing < 2) {
          for (let group = 0; group < 4; ++group) {
            if (chosen[group] !== 0 && (masks[group][at] & chosen[group]) === 0) {
              failing += 1;
              failed = group;
              if (failing > 1) {
                break;
              }
            }
          }
        }
        if (failing === 0) {
          shown[total++] = at;
        }
        if (failing > 1) {
          continue;
        }
        for (let group = 0; group < 4; ++group) {
          if (failing === 1 && group !== failed) {
            continue;
          }
          const tally = tallies[group];
          for (let mask = masks[group][at]; mask !== 0; mask &= mask - 1) {
            tally[31 - Math.clz32(mask & -mask)] += 1;
          }
        }
      }
      shownCount = total;
      for (const box of facets.querySelectorAll('input')) {
        const tally = tallies[box.dataset.group][box.dataset.bit];
        box.parentNode.lastChild.textContent = `(${numbers.format(tally)})`;
        // A chosen label stays usable, so that it can always be unchosen.
        box.disabled = tally === 0 && !box.checked;
      }
      const filtering = terms.length > 0 || selected.some(mask => mask !== 0);
      clear.disabled = !filtering;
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

    // The place in the list shown of the card at `y` pixels from its top.
    function indexAt(y) {
      let at = 0;
      for (let above = 0; at < shownCount; ++at) {
        above += heightOf(shown[at]);
        if (above > y) {
          break;
        }
      }
      return at;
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
      const seen = Math.max(0, -list.getBoundingClientRect().top);
      const first = indexAt(seen);
      const last = Math.min(indexAt(seen + view), shownCount - 1);
      if (force !== true && first >= rendered.start && last < rendered.end) {
        return;
      }
      const top = Math.max(0, seen - view / 2);
      const bottom = seen + view * 1.5;
      let start = 0;
      let above = 0;
      while (start < shownCount && above + heightOf(shown[start]) <= top) {
        above += heightOf(shown[start]);
        start += 1;
      }
      const items = [];
      let end = start;
      for (let y = above; end < shownCount && y < bottom; ++end) {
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
      items.forEach((item, offset) => {
        const height = item.getBoundingClientRect().height;
        if (height > 0) {
          heights[shown[start + offset]] = height;
          measured += 1;
          sum += height;
        }
      });
      if (measured > 0 && estimate === 160) {
        estimate = sum / measured;
      }
      let below = 0;
      for (let rest = end; rest < shownCount; ++rest) {
        below += heightOf(shown[rest]);
      }
      list.style.paddingTop = `${above}px`;
      list.style.paddingBottom = `${below}px`;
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
      const bit = 1 << Number(box.dataset.bit);
      const group = Number(box.dataset.group);
      selected[group] = box.checked ? selected[group] | bit : selected[group] & ~bit;
      apply();
    });
    clear.addEventListener('click', () => {
      selected = [0, 0, 0, 0];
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

    // Nothing listed: the view as before any drinks came.
    view.clear = () => {
      withdraw();
      note.textContent = 'Convert a database, or open a saved drinks file, to list its drinks here.';
      setState('empty');
    };

    view.loading = text => {
      withdraw();
      note.textContent = text;
      container.setAttribute('aria-busy', 'true');
      setState('loading');
    };

    view.tooLarge = drinks => {
      withdraw();
      note.textContent = `This database holds ${plural(drinks, 'drink')}, more than the ${numbers.format(limit)} ` +
                         'this view can list: the report and the exports hold them all.';
      setState('too-large');
    };

    // A sentence in place of the list: nothing is listed.
    view.fail = sentence => {
      withdraw();
      note.textContent = sentence;
      container.removeAttribute('aria-busy');
      setState('failed');
    };

    // A sentence that leaves what is listed as it is.
    function refuse(sentence) {
      note.textContent = sentence;
      container.removeAttribute('aria-busy');
    }

    // Lists the drinks of `parsedData`, a drinks.json already checked.
    // `options.marks` maps record numbers to the warnings naming them;
    // `options.keep` keeps the search and the chosen labels that still exist.
    function show(parsedData, options) {
      const keep = options.keep && data;
      const chosen = keep ? selected.map((mask, group) => labels[group].filter((_, bit) => mask & (1 << bit))) : null;
      withdraw();
      data = parsedData;
      marks = options.marks || marksOfRecords(data.records);
      index(data.records);
      selected = chosen ? chosen.map((names, group) => names.reduce((mask, label) => {
        const bit = labels[group].indexOf(label);
        return bit < 0 ? mask : mask | (1 << bit);
      }, 0)) : [0, 0, 0, 0];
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
      container.removeAttribute('aria-busy');
      apply();
    }

    // The text of a drinks.json: listed, or refused with one sentence and
    // nothing else changed. Returns whether it was listed.
    view.showText = (text, options) => {
      const given = parsed(text);
      if (!given) {
        refuse(`${options.name || 'The file'} is not a drinks file that drinkconv wrote ` +
               '(JSON of format drinkconv-1): nothing else has changed.');
        return false;
      }
      if (given.records.length > limit) {
        view.tooLarge(given.records.length);
        return false;
      }
      show(given, {...options, marks: options.warnings ? marksOfWarnings(options.warnings) : null});
      return true;
    };

    // A file the user chose or dropped.
    view.openFile = file => {
      if (file.size > byteLimit) {
        refuse(`${file.name} is too large to list, more than the ${numbers.format(byteLimit / 1024 / 1024)} MiB ` +
               'a drinks file of this view\'s drinks could need: nothing else has changed.');
        return Promise.resolve(false);
      }
      return file.text().then(
        text => view.showText(text, {name: file.name, source: `The drinks saved in ${file.name}.`}),
        error => {
          refuse(`${file.name} could not be read (${error.message}): nothing else has changed.`);
          return false;
        });
    };

    view.limit = limit;
    view.clear();
    return view;
  }

  return {create, limit};
})();
