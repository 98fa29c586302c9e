// SPDX-License-Identifier: MIT
// The reader of a drinks.json as it comes, a piece of text at a time, so
// that no string of the whole file is ever made: engines make none longer
// than 2^29 - 24 characters (Chromium), and the program's JSON of a few
// million drinks is longer. The records go into columns as they are read,
// each field one array for all the drinks, not one object per drink:
//
//   const reader = DrinksReader.create(layout);
//   reader.push(piece);  // as often as there are pieces
//   const drinks = reader.end();
//
// push and end throw a DrinksReader.NotDrinks for anything but a drinks
// file of the format the program writes (doc/drinks.schema.json), in any
// layout of its white space. The program names what the reader checks a
// file against, `layout`: {format, codePositions}, the name the JSON
// gives its format and how many codes a whole coded run holds (a record
// with fewer was cut short).

'use strict';

const DrinksReader = (() => {
  const fields = ['drink_type', 'temperature', 'serve_at', 'seasons'];
  // A drink's marks, one bit each, as the program's warnings name them.
  const marks = {'codes-cut-short': 1, 'no-partner-line': 2};

  class NotDrinks extends Error {}

  const isText = value => typeof value === 'string';
  const isLabels = value => Array.isArray(value) && value.every(label => isText(label) && label !== '');

  function isRecord(record) {
    return record !== null && typeof record === 'object' && Number.isInteger(record.record) && record.record >= 1 &&
      isText(record.name) && isText(record.codes) && isText(record.text) &&
      (record.notes === null || isText(record.notes)) && fields.every(field => isLabels(record[field]));
  }

  // An Int32Array that grows as values are added to it.
  function growing() {
    return {values: new Int32Array(1024), length: 0};
  }

  function add(column, value) {
    if (column.length === column.values.length) {
      const larger = new Int32Array(column.values.length * 2);
      larger.set(column.values);
      column.values = larger;
    }
    column.values[column.length++] = value;
  }

  // The drinks read so far. Records share a few sets of labels in each
  // field: each field keeps its sets once, and each drink the number of
  // its set.
  function columns() {
    return {
      count: 0, number: growing(), name: [], text: [], notes: [], marks: growing(),
      sets: fields.map(() => ({known: new Map(), labels: []})), setOf: fields.map(growing),
    };
  }

  function take(drinks, record, codePositions) {
    if (!isRecord(record)) {
      throw new NotDrinks('a record is not one of the program\'s');
    }
    drinks.count += 1;
    add(drinks.number, record.record);
    drinks.name.push(record.name);
    drinks.text.push(record.text);
    drinks.notes.push(record.notes);
    add(drinks.marks, (record.codes.length < codePositions ? marks['codes-cut-short'] : 0) |
                      (record.notes === null ? marks['no-partner-line'] : 0));
    fields.forEach((field, group) => {
      const sets = drinks.sets[group];
      const key = record[field].join('\n');
      let set = sets.known.get(key);
      if (set === undefined) {
        set = sets.labels.length;
        sets.known.set(key, set);
        sets.labels.push(record[field]);
      }
      add(drinks.setOf[group], set);
    });
  }

  const blank = /[ \t\n\r]*/y;
  const structural = /["{}[\]]/g;
  const scalar = /[^ \t\n\r,\]}]*/y;

  // Where the string whose opening quote is before `from` ends (its
  // closing quote), or -1 where the text ends first.
  function stringEnd(text, from) {
    for (let at = from; ;) {
      const quote = text.indexOf('"', at);
      if (quote < 0) {
        return -1;
      }
      let slashes = 0;
      while (text.charCodeAt(quote - 1 - slashes) === 92) {
        slashes += 1;
      }
      if (slashes % 2 === 0) {
        return quote;
      }
      at = quote + 1;
    }
  }

  // Where the JSON value that starts at `from` ends, or -1 where the text
  // ends inside it. Only its nesting is followed: JSON.parse checks it.
  function valueEnd(text, from) {
    const first = text[from];
    if (first !== '{' && first !== '[' && first !== '"') {
      scalar.lastIndex = from;
      scalar.test(text);
      if (scalar.lastIndex === from) {
        throw new NotDrinks('a value was expected');
      }
      return scalar.lastIndex < text.length ? scalar.lastIndex : -1;
    }
    let depth = 0;
    structural.lastIndex = from;
    for (let found = structural.exec(text); found; found = structural.exec(text)) {
      if (found[0] === '"') {
        const close = stringEnd(text, found.index + 1);
        if (close < 0) {
          return -1;
        }
        if (depth === 0) {
          return close + 1;
        }
        structural.lastIndex = close + 1;
      } else if (found[0] === '{' || found[0] === '[') {
        depth += 1;
      } else if (--depth === 0) {
        return found.index + 1;
      }
    }
    return -1;
  }

  function parse(text) {
    try {
      return JSON.parse(text);
    } catch (error) {
      throw new NotDrinks(error.message);
    }
  }

  // The file's one object: its members, the records among them taken a
  // run of whole records at a time.
  function create({format, codePositions}) {
    const drinks = columns();
    const members = {};
    // What is being read: the object's start, a member's name, its value,
    // what follows a value, the records, or the end.
    let state = 'open';
    let name = '';
    let after = 'start';
    let text = '';
    let at = 0;
    // Pieces not yet read, and how much text a value cut short needs to
    // be looked at again, so that a long one is not scanned once a piece.
    let pieces = [];
    let waiting = 0;
    let needed = 0;

    function blanks() {
      blank.lastIndex = at;
      blank.test(text);
      at = blank.lastIndex;
      return at < text.length;
    }

    function expect(character) {
      if (text[at] !== character) {
        throw new NotDrinks(`${character} was expected`);
      }
      at += 1;
    }

    // Reads what `text` holds from `at`; false where it needs more.
    function step() {
      if (!blanks()) {
        return false;
      }
      if (state === 'open') {
        expect('{');
        state = 'name';
      } else if (state === 'name') {
        const end = text[at] === '"' ? valueEnd(text, at) : at + 1;
        if (end < 0) {
          return false;
        }
        name = parse(text.slice(at, end));
        if (!isText(name)) {
          throw new NotDrinks('a member has no name');
        }
        blank.lastIndex = end;
        blank.test(text);
        if (blank.lastIndex === text.length) {
          return false;
        }
        at = blank.lastIndex;
        expect(':');
        state = 'value';
      } else if (state === 'value' && name === 'records') {
        expect('[');
        members.records = true;
        after = 'start';
        state = 'records';
      } else if (state === 'value') {
        const end = valueEnd(text, at);
        if (end < 0) {
          return false;
        }
        members[name] = parse(text.slice(at, end));
        at = end;
        state = 'next';
      } else if (state === 'next') {
        const character = text[at];
        expect(character === '}' ? '}' : ',');
        state = character === '}' ? 'end' : 'name';
      } else if (state === 'records') {
        return records();
      } else {
        throw new NotDrinks('the file goes on after its object');
      }
      return true;
    }

    // The whole records from `at` on, parsed as one run: JSON.parse checks
    // the commas between them. `after` is what the last thing read was.
    function records() {
      let first = -1;
      let end = -1;
      const run = () => {
        if (first >= 0) {
          for (const record of parse(`[${text.slice(first, end)}]`)) {
            take(drinks, record, codePositions);
          }
        }
      };
      for (;;) {
        if (text[at] === ']') {
          if (after === 'comma') {
            throw new NotDrinks('a record was expected');
          }
          run();
          at += 1;
          state = 'next';
          return true;
        }
        if (after === 'record') {
          expect(',');
          after = 'comma';
        } else {
          const close = valueEnd(text, at);
          if (close < 0) {
            break;
          }
          first = first < 0 ? at : first;
          at = end = close;
          after = 'record';
        }
        if (!blanks()) {
          break;
        }
      }
      run();
      return false;
    }

    function read() {
      text = text.slice(at) + pieces.join('');
      at = 0;
      pieces = [];
      waiting = 0;
      while (step()) {
        // Each step reads one thing.
      }
      needed = text.length - at;
    }

    return {
      get count() {
        return drinks.count;
      },
      push(piece) {
        pieces.push(piece);
        waiting += piece.length;
        if (waiting >= needed) {
          read();
        }
      },
      // The drinks, once the whole file has been pushed.
      end() {
        read();
        blanks();
        if (state !== 'end' || at < text.length) {
          throw new NotDrinks('the file ended early');
        }
        if (members.format !== format || !isText(members.code_page) || members.records !== true ||
            !(members.trailing_text === null || isText(members.trailing_text))) {
          throw new NotDrinks('the file is not of the program\'s format');
        }
        text = '';
        return {...drinks, codePage: members.code_page, trailingText: members.trailing_text};
      },
    };
  }

  return {create, NotDrinks, fields, marks};
})();
