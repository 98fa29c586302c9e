// SPDX-License-Identifier: MIT
// The drinks view: every record of a drinks.json (as the program writes
// it) as a card, with a search, the four coded fields as
// facets, a sort and a print layout. It stands alone, needing nothing of
// the page around it but an element to fill, so that any page holding the
// program's JSON can show the same view:
//
//   const view = DrinksView.create(element);
//   view.showBlob(blob, {layout, source: 'where the drinks came from'});
//   view.status('loading', 'Listing the drinks…');
//
// showScripts(scripts, options) lists the texts of script elements one
// after another (drinks.html).
// `layout` is what the program names its JSON by (DrinksReader.create):
// each show is given it. openFile(file, layout) lists a file the user
// chose or dropped; the page around the view has the control for that.
//
// The drinks are read as they come (reader.js), never as one text, into
// columns, and indexed and filtered (index.js) in slices of at most
// `sliceTime` ms, so that the page answers meanwhile; the view is busy
// while they run.
//
// Every text from the data goes in as text (textContent, append), never as
// markup.

'use strict';

const DrinksView = (() => {
  // The longest the view works before it lets the page answer, and the
  // most of a file it reads in one go.
  const sliceTime = 40;
  const pieceBytes = 1024 * 1024;
  // The tallest the list is laid out: engines keep a box's height in 1/64
  // of a pixel in 32 bits (33,554,431 px at most). A longer list stands in
  // this height, each pixel of scroll still a pixel of cards (see place).
  const tallest = 8000000;
  // The most of a drink's name, text or notes a card of the list shows
  // until it is asked for the whole.
  const cutLength = 600;
  // Printing makes a card of every drink shown; past this, it asks for a
  // narrower list first.
  const printLimit = 1000;
  const emptySentence = 'Convert a database, or open a saved drinks file, to list its drinks here.';
  // The count is announced once the user pauses, not on every keystroke.
  const countDelay = 250;
  const legends = {drink_type: 'Drink type', temperature: 'Temperature', serve_at: 'Serve at', seasons: 'Season'};
  const fields = DrinksReader.fields.map(key => ({key, legend: legends[key]}));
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

  // The marks the program's warnings give, by the drinks they name (the
  // drinks are in the order of their numbers).
  function marksOfWarnings(drinks, warnings) {
    const marks = new Int32Array(drinks.count);
    const records = drinks.number.values;
    for (const warning of warnings) {
      const bit = DrinksReader.marks[warning.kind];
      if (!bit) {
        continue;
      }
      let low = 0;
      let high = drinks.count;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (records[middle] < warning.record) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      if (low < drinks.count && records[low] === warning.record) {
        marks[low] |= bit;
      }
    }
    return marks;
  }

  // A text of the list cut to its first `cutLength` characters: a card
  // stays a few lines high however long a drink's text is. A whole text
  // that long goes in as pieces, each a place to break the line: engines
  // lay out a word of millions of characters wider than the window.
  function shortened(tag, className, text, whole) {
    if (!whole || text.length <= cutLength) {
      return make(tag, className, text.length <= cutLength ? text : `${text.slice(0, cutLength)}…`);
    }
    const node = make(tag, className);
    for (let at = 0; at < text.length; at += cutLength) {
      node.append(text.slice(at, at + cutLength), make('wbr'));
    }
    return node;
  }

  // One drink as a card; the same for the list and for print. A card of
  // the list holds its texts cut short unless `whole`.
  function card(drinks, marks, at, whole) {
    const item = make('li', 'drink');
    const article = make('article');
    const heading = make('h3', 'drink-heading');
    const texts = [drinks.name[at], drinks.text[at], drinks.notes[at] || ''];
    heading.append(make('span', 'drink-number', numbers.format(drinks.number.values[at])), ' ',
                   shortened('span', 'drink-name', texts[0], whole));
    article.append(heading);
    for (const kind of Object.keys(marksText)) {
      if (marks[at] & DrinksReader.marks[kind]) {
        article.append(make('p', 'drink-mark', marksText[kind]));
      }
    }
    const list = make('dl', 'drink-fields');
    fields.forEach((field, group) => {
      const labels = drinks.sets[group].labels[drinks.setOf[group].values[at]];
      if (labels.length === 0) {
        return;
      }
      const line = make('div');
      line.dataset.field = field.key;
      const chips = make('dd');
      for (const label of labels) {
        chips.append(make('span', 'chip', label), ' ');
      }
      line.append(make('dt', '', field.legend), chips);
      list.append(line);
    });
    if (list.firstChild) {
      article.append(list);
    }
    article.append(shortened('p', 'drink-text', texts[1], whole));
    if (drinks.notes[at] !== null) {
      article.append(shortened('p', 'drink-notes', texts[2], whole));
    }
    if (!whole && texts.some(text => text.length > cutLength)) {
      const more = make('button', 'drink-whole', 'Show the whole drink');
      more.type = 'button';
      more.dataset.drink = at;
      article.append(more);
    }
    item.append(article);
    return item;
  }

  function create(container) {
    made += 1;
    const id = name => `drinks-${name}${made === 1 ? '' : '-' + made}`;
    const view = {};
    const collator = new Intl.Collator(undefined, {numeric: true});
    // All the view knows between events.
    const state = {
      // The drinks listed (DrinksReader's columns), their marks (a bit for
      // each kind, by drink) and their index (DrinksIndex), or null.
      drinks: null,
      marks: null,
      index: null,
      // The search's terms, a 1 for each label chosen and how many each
      // field has chosen, and for each drink how many of the terms it holds.
      filter: {terms: [], selected: new Uint8Array(0), selectedCount: [0, 0, 0, 0], found: new Uint8Array(0)},
      // The drinks the filter leaves, in the order shown, and how many.
      shown: new Int32Array(0),
      shownCount: 0,
      // The work going in slices (its token), and what it is doing; a file
      // being read (its token).
      work: null,
      reading: null,
      countTimer: 0,
      // Whether the count says how far work in slices is, and whether
      // the note is a refusal; what to tell once the drinks shown are listed.
      counting: false,
      refused: false,
      listed: null,
      // The list in the window: each drink's height once measured, the
      // estimate of those never shown, the places in the list shown of the
      // cards in the document, the width they were measured at, where the
      // list's top is in the cards' own height (see place) and the scroll
      // into the list it was worked out at; the drinks shown whole.
      list: {heights: new Float32Array(0), estimate: 160, rendered: {start: 0, end: 0}, measuredWidth: 0,
             shift: 0, lastSeen: 0, framePending: false, whole: new Set()},
    };

    container.classList.add('drinks-view');
    container.dataset.view = 'empty';
    const heading = make('h2', '', 'Drinks');
    heading.id = id('heading');
    container.setAttribute('aria-labelledby', heading.id);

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
    container.replaceChildren(heading, note, source, body, printList);

    // Whether the view is busy: while it loads, and while work runs in
    // slices over what it lists.
    function setBusy() {
      if (container.dataset.view === 'loading' || state.work || state.reading) {
        container.setAttribute('aria-busy', 'true');
      } else {
        container.removeAttribute('aria-busy');
      }
    }

    function setState(name) {
      container.dataset.view = name;
      setBusy();
    }

    // Runs `steps`, a generator, in slices of at most sliceTime ms, the
    // first at once, and gives `done` its value. Work begun later ends it.
    // `progress` says how far it is, from what the generator yields.
    function runSliced(steps, progress, done) {
      const token = {};
      state.work = token;
      const slice = () => {
        if (state.work !== token) {
          return;
        }
        const end = performance.now() + sliceTime;
        let next = steps.next();
        while (!next.done && performance.now() < end) {
          next = steps.next();
        }
        if (next.done) {
          state.work = null;
          setBusy();
          done(next.value);
          return;
        }
        setBusy();
        progress(next.value);
        setTimeout(slice, 0);
      };
      slice();
    }

    // The facets of the data now shown: a checkbox per label, in the
    // reader's order of the labels, which stay put whatever is chosen.
    function buildFacets() {
      const {labels, base} = state.index;
      facets.replaceChildren();
      fields.forEach((field, group) => {
        const set = make('fieldset');
        set.append(make('legend', '', field.legend));
        labels[group].forEach((label, place) => {
          const box = make('input');
          box.type = 'checkbox';
          box.value = label;
          box.dataset.group = group;
          box.dataset.label = base[group] + place;
          box.checked = state.filter.selected[base[group] + place] === 1;
          const line = make('label', 'facet');
          line.append(box, ' ', make('span', 'facet-label', label), ' ', make('span', 'facet-count'));
          set.append(line);
        });
        facets.append(set);
      });
    }

    // The filter's work: the order by name the first time it is asked
    // for, the search, then the drinks left and the facets' counts.
    function* filtering() {
      const {drinks, index, filter} = state;
      const byName = sort.value === 'name';
      if (byName && !index.byName) {
        yield* DrinksIndex.sortByName(drinks, index, collator);
      }
      if (filter.terms.length > 0) {
        yield* DrinksIndex.search(index, filter.terms, filter.found);
      }
      return yield* DrinksIndex.filter(drinks, index, filter, byName ? index.byName : null, state.shown);
    }

    function apply() {
      const of = numbers.format(state.drinks.count);
      const doing = sort.value === 'name' && !state.index.byName ? 'Sorting' : 'Counting';
      runSliced(filtering(), done => {
        count.textContent = `${doing} the drinks… ${numbers.format(done)} of ${of}`;
        state.counting = true;
      }, showFiltered);
    }

    // The drinks the filter left, listed, and the facets' counts.
    function showFiltered({total, tallies}) {
      const {filter} = state;
      state.shownCount = total;
      for (const box of facets.querySelectorAll('input')) {
        const tally = tallies[box.dataset.label];
        box.parentNode.lastChild.textContent = `(${numbers.format(tally)})`;
        // A chosen label stays usable, so that it can always be unchosen.
        box.disabled = tally === 0 && !box.checked;
      }
      const narrowed = filter.terms.length > 0 || filter.selectedCount.some(chosen => chosen !== 0);
      clear.disabled = !narrowed;
      const chosen = filter.selectedCount.reduce((sum, count) => sum + count, 0);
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
      setState(total === 0 ? 'no-match' : narrowed ? 'filtered' : 'listed');
      // A list scrolled past shrinks under the reader: its start comes back.
      if (list.getBoundingClientRect().top < 0) {
        count.scrollIntoView({block: 'start'});
      }
      render(true);
      announceSoon();
      if (state.listed) {
        state.listed(true);
        state.listed = null;
      }
    }

    function announceSoon() {
      clearTimeout(state.countTimer);
      const sentence = `Showing ${numbers.format(state.shownCount)} of ${plural(state.drinks.count, 'drink')}`;
      // Work in slices has said how far it was in the count: the count
      // comes back at once.
      if (state.counting) {
        count.textContent = sentence;
        state.counting = false;
      }
      state.countTimer = setTimeout(() => { count.textContent = sentence; }, countDelay);
    }

    function heightOf(at) {
      return state.list.heights[at] || state.list.estimate;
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
      if (Math.abs(seen - state.list.lastSeen) > view) {
        const jumped = shiftAt(seen * (height - view) / (tallest - view));
        return {at: seen + jumped, shift: jumped};
      }
      return {at: seen + state.list.shift, shift: shiftAt(seen + state.list.shift)};
    }

    // Only the cards in the window's view, and half a view more, are in
    // the document; padding above and below stands for the rest, at the
    // heights measured so far and an estimate for those never shown.
    // A scroll within the cards already there changes nothing, so that
    // what reads the page (a screen reader, a checker) keeps its nodes.
    function render(force) {
      state.list.framePending = false;
      if (!state.drinks) {
        return;
      }
      const view = Math.max(window.innerHeight, 400);
      const seenNow = Math.max(0, -list.getBoundingClientRect().top);
      let height = 0;
      for (let at = 0; at < state.shownCount; ++at) {
        height += heightOf(state.shown[at]);
      }
      const placed = place(seenNow, height, view);
      const seen = placed.at;
      // The first card to put in, half a view above the window, with the
      // height above it; and the first and last cards in the window.
      const top = Math.max(0, seen - view / 2);
      let start = 0;
      let above = 0;
      while (start < state.shownCount && above + heightOf(state.shown[start]) <= top) {
        above += heightOf(state.shown[start]);
        start += 1;
      }
      let first = start;
      let y = above;
      for (; first < state.shownCount && y + heightOf(state.shown[first]) <= seen; ++first) {
        y += heightOf(state.shown[first]);
      }
      let last = first;
      for (; last < state.shownCount - 1 && y + heightOf(state.shown[last]) <= seen + view; ++last) {
        y += heightOf(state.shown[last]);
      }
      const {rendered} = state.list;
      if (force !== true && placed.shift === state.list.shift && first >= rendered.start && last < rendered.end) {
        state.list.lastSeen = seenNow;
        return;
      }
      const bottom = seen + view * 1.5;
      const items = [];
      let end = start;
      for (y = above; end < state.shownCount && y < bottom; ++end) {
        const item = card(state.drinks, state.marks, state.shown[end], state.list.whole.has(state.shown[end]));
        item.setAttribute('aria-posinset', end + 1);
        item.setAttribute('aria-setsize', state.shownCount);
        items.push(item);
        y += heightOf(state.shown[end]);
      }
      list.replaceChildren(...items);
      state.list.rendered = {start, end};
      state.list.measuredWidth = list.clientWidth;
      let measured = 0;
      let sum = 0;
      let inPlace = 0;
      items.forEach((item, offset) => {
        const itemHeight = item.getBoundingClientRect().height;
        if (itemHeight > 0) {
          state.list.heights[state.shown[start + offset]] = itemHeight;
          measured += 1;
          sum += itemHeight;
        }
        inPlace += heightOf(state.shown[start + offset]);
      });
      const guessed = measured > 0 && state.list.estimate === 160;
      if (guessed) {
        state.list.estimate = sum / measured;
      }
      // Below the cards put in: the height of the list less what they were
      // thought to take before they were measured, unless the estimate of
      // all the others has changed.
      let below = height - y;
      if (guessed) {
        below = 0;
        for (let rest = end; rest < state.shownCount; ++rest) {
          below += heightOf(state.shown[rest]);
        }
      }
      const paddingTop = Math.max(0, above - placed.shift);
      list.style.paddingTop = `${paddingTop}px`;
      list.style.paddingBottom = `${Math.max(0, Math.min(below, tallest - paddingTop - inPlace))}px`;
      state.list.shift = placed.shift;
      state.list.lastSeen = seen - placed.shift;
      if (state.list.lastSeen !== seenNow) {
        window.scrollBy(0, state.list.lastSeen - seenNow);
      }
    }

    function renderSoon() {
      if (!state.list.framePending) {
        state.list.framePending = true;
        requestAnimationFrame(render);
      }
    }

    function fillPrint() {
      if (!state.drinks || state.shownCount === 0 || state.shownCount > printLimit) {
        printList.replaceChildren();
        return;
      }
      const items = [];
      for (let step = 0; step < state.shownCount; ++step) {
        items.push(card(state.drinks, state.marks, state.shown[step], true));
      }
      printList.replaceChildren(...items);
    }

    search.addEventListener('input', () => {
      state.filter.terms = DrinksIndex.folded(search.value).split(/\s+/).filter(Boolean);
      if (state.index) {
        apply();
      }
    });
    sort.addEventListener('change', () => { if (state.index) apply(); });
    facets.addEventListener('change', event => {
      const box = event.target;
      const group = Number(box.dataset.group);
      state.filter.selected[Number(box.dataset.label)] = box.checked ? 1 : 0;
      state.filter.selectedCount[group] += box.checked ? 1 : -1;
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
      state.filter.terms = [];
      apply();
      search.focus();
    });
    list.addEventListener('click', event => {
      const more = event.target.closest('.drink-whole');
      if (more) {
        const at = Number(more.dataset.drink);
        const place = more.closest('li').getAttribute('aria-posinset');
        state.list.whole.add(at);
        state.list.heights[at] = 0;
        render(true);
        // The button has gone with the card cut short: focus goes to the whole card's heading.
        const heading = list.querySelector(`li[aria-posinset="${place}"] .drink-heading`);
        if (heading) {
          heading.tabIndex = -1;
          heading.focus();
        }
      }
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
      const shown = state.list;
      if (state.index && list.clientWidth > 0 && list.clientWidth !== shown.measuredWidth) {
        shown.measuredWidth = list.clientWidth;
        shown.heights.fill(0);
        shown.estimate = 160;
        shown.rendered = {start: 0, end: 0};
        renderSoon();
      }
    }).observe(list);
    function withdraw() {
      if (state.listed) {
        state.listed(false);
        state.listed = null;
      }
      state.drinks = null;
      state.index = null;
      state.marks = null;
      state.work = null;
      state.reading = null;
      clearTimeout(state.countTimer);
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
    function status(name, sentence) {
      if (name !== 'refused') {
        withdraw();
        setState(name);
      }
      state.refused = name === 'refused';
      note.textContent = name === 'empty' ? emptySentence : sentence;
    }
    view.status = status;

    // A refusal said elsewhere replaces the view's own.
    view.withdrawRefusal = () => {
      if (state.refused) {
        state.refused = false;
        note.textContent = container.dataset.view === 'empty' ? emptySentence : '';
      }
    };

    // Chooses the labels named in `chosen`, a list per field, that the
    // data has.
    function choose(chosen) {
      const {labels} = state.index;
      state.filter.selected = Uint8Array.from(labels.flatMap((list, group) =>
        list.map(label => chosen[group].includes(label))));
      state.filter.selectedCount = labels.map((list, group) => chosen[group].filter(label => list.includes(label)).length);
    }

    // Lists `drinks`, as a DrinksReader read them. `options.warnings` are
    // the warnings naming them; `options.keep` keeps the search and the
    // chosen labels that still exist; `options.none` says that there are
    // no drinks.
    // Resolves to whether they were listed, once their first cards are in
    // place.
    function show(drinks, options) {
      const keep = options.keep && state.index;
      const chosen = fields.map((_, group) => keep ? state.index.labels[group].filter((__, place) =>
        state.filter.selected[state.index.base[group] + place] === 1) : []);
      withdraw();
      if (drinks.count === 0 && drinks.trailingText === null) {
        status('failed', options.none || `${options.name || 'The file'} holds no drinks.`);
        return Promise.resolve(false);
      }
      const listed = new Promise(resolve => { state.listed = resolve; });
      const index = DrinksIndex.labelsOf(drinks, collator);
      setState('loading');
      note.textContent = `Listing ${plural(drinks.count, 'drink')}…`;
      const of = numbers.format(drinks.count);
      runSliced(DrinksIndex.fold(drinks, index), done => {
        note.textContent = `Listing ${plural(drinks.count, 'drink')}… ${numbers.format(done)} of ${of} indexed`;
      }, () => {
        state.drinks = drinks;
        state.marks = options.warnings ? marksOfWarnings(drinks, options.warnings) : drinks.marks.values;
        state.index = index;
        choose(chosen);
        if (!keep) {
          search.value = '';
          state.filter.terms = [];
          sort.value = 'record';
        }
        state.filter.found = new Uint8Array(drinks.count);
        state.shown = new Int32Array(drinks.count);
        state.list.heights = new Float32Array(drinks.count);
        state.list.whole = new Set();
        state.list.estimate = 160;
        buildFacets();
        trailing.hidden = drinks.trailingText === null;
        trailing.replaceChildren();
        if (drinks.trailingText !== null) {
          trailing.append(make('h3', '', 'After the last record'), make('p', 'drink-text', drinks.trailingText));
        }
        note.textContent = '';
        source.textContent = options.source;
        body.hidden = false;
        apply();
      });
      return listed;
    }

    // A refusal of what was to be listed: what is listed stays, but a
    // view that was loading is left failed, never loading.
    function refuse(sentence) {
      setBusy();
      status(container.dataset.view === 'loading' ? 'failed' : 'refused', sentence);
    }

    function notDrinks(name, layout) {
      return `${name} is not a drinks file that drinkconv wrote ` +
             `(JSON of format ${layout.format}): nothing else has changed.`;
    }

    // What a failure to read the file the show's `options` name says.
    function unread(options, error) {
      const name = options.name || 'The file';
      if (error instanceof DrinksReader.NotDrinks) {
        return notDrinks(name, options.layout);
      }
      if (error.name === 'NotFoundError') {
        return `${name} is gone: it was moved or deleted since it was chosen; nothing else has changed.`;
      }
      if (error.name === 'NotReadableError' || error.name === 'SecurityError') {
        return `${name} may not be read (${error.message || error.name}): nothing else has changed.`;
      }
      if (error instanceof RangeError) {
        return `The drinks of ${name} are more than this browser can hold (${plural(error.drinks, 'drink')} ` +
               'read when it ran out of room); the exports hold them all. Nothing else has changed.';
      }
      return `${name} could not be read (${error.message || error.name}): nothing else has changed.`;
    }

    // Reads the pieces of text `next` gives (a promise of each, null at
    // the end) and lists the drinks, or refuses them with one sentence and
    // nothing else changed. Between pieces it lets the page answer once a
    // slice's time has gone. Resolves to whether they were listed.
    function read(next, options) {
      const token = {};
      state.reading = token;
      setBusy();
      const reader = DrinksReader.create(options.layout);
      let sliceEnd = performance.now() + sliceTime;
      const answered = () => new Promise(resolve => setTimeout(resolve, 0))
        .then(() => { sliceEnd = performance.now() + sliceTime; });
      const step = () => next().then(piece => {
        if (state.reading !== token) {
          return false;
        }
        if (piece === null) {
          const drinks = reader.end();
          state.reading = null;
          return show(drinks, options);
        }
        try {
          reader.push(piece);
        } catch (error) {
          if (error instanceof RangeError) {
            error.drinks = reader.count;
          }
          throw error;
        }
        return performance.now() < sliceEnd ? step() : answered().then(step);
      });
      return step().catch(error => {
        if (state.reading !== token) {
          return false;
        }
        state.reading = null;
        refuse(unread(options, error));
        return false;
      });
    }

    // A Blob or a File of a drinks.json, read as it comes, a piece of at
    // most `pieceBytes` at a time: an engine may give the whole Blob as one
    // chunk (WebKit does), too much to decode and read in one slice.
    view.showBlob = (blob, options) => {
      let chunks;
      const decoder = new TextDecoder();
      try {
        chunks = blob.stream().getReader();
      } catch (error) {
        refuse(unread(options, error));
        return Promise.resolve(false);
      }
      let chunk = new Uint8Array(0);
      let offset = 0;
      const next = () => {
        if (offset < chunk.length) {
          const piece = chunk.subarray(offset, offset + pieceBytes);
          offset += piece.length;
          return Promise.resolve(decoder.decode(piece, {stream: true}));
        }
        return chunks.read().then(({done, value}) => {
          if (done) {
            return decoder.decode() || null;
          }
          chunk = value;
          offset = 0;
          return next();
        });
      };
      return read(next, options);
    };

    // The texts of `scripts`, each read and then let go: drinks.html
    // holds its drinks as the data of script elements.
    view.showScripts = (scripts, options) => {
      let next = 0;
      return read(() => {
        const script = scripts[next++];
        if (!script) {
          return Promise.resolve(null);
        }
        script.remove();
        return Promise.resolve(script.text);
      }, options);
    };

    // A file the user chose or dropped.
    view.openFile = (file, layout) => view.showBlob(file, {layout, name: file.name,
                                                           source: `The drinks saved in ${file.name}.`});

    status('empty');
    return view;
  }

  return {create};
})();
