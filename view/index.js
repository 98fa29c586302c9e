// SPDX-License-Identifier: MIT
// The index of the drinks a DrinksReader read, and the filter over it: the
// labels of each field, the folded texts the search looks in, the order by
// name, and which drinks a search and the chosen labels leave. It knows
// nothing of the page. Each long piece of work is a generator that yields
// every few thousand drinks, so that the view can run it in slices and the
// page answers meanwhile.

'use strict';

const DrinksIndex = (() => {
  // Drinks folded into one text each: a search looks in a few long texts,
  // not one per drink, and never one for all (an engine's strings have a
  // length limit).
  const blockSize = 4096;
  // The work between two yields, in drinks.
  const stride = 16384;

  // Case and accents fall away: "Glögg" and "GLOGG" both become "glogg".
  function folded(text) {
    return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
  }

  // Each field's labels in the reader's order, numbered on from field to
  // field (the first of each is base[group]), and each set of labels as
  // the numbers of its labels.
  function labelsOf(drinks, collator) {
    const labels = drinks.sets.map(sets => Array.from(new Set(sets.labels.flat())).sort(collator.compare));
    const base = labels.map((_, group) => labels.slice(0, group).reduce((sum, list) => sum + list.length, 0));
    const sets = drinks.sets.map((field, group) => {
      const numbered = new Map(labels[group].map((label, place) => [label, base[group] + place]));
      return field.labels.map(list => Array.from(new Set(list), label => numbered.get(label)));
    });
    return {labels, base, sets, count: base[3] + labels[3].length};
  }

  // The folded texts: for each block of drinks, their names, texts and
  // notes, each ended by a line feed (no field holds one, nor a term of a
  // search, so none spans two), and where each drink starts in it.
  function* fold(drinks, index) {
    index.blocks = [];
    for (let first = 0; first < drinks.count; first += blockSize) {
      const last = Math.min(drinks.count, first + blockSize);
      const parts = [];
      for (let at = first; at < last; ++at) {
        parts.push(drinks.name[at], drinks.text[at], drinks.notes[at] || '');
      }
      const text = folded(parts.join('\n') + '\n');
      const starts = new Int32Array(last - first + 1);
      let end = -1;
      for (let at = 1; at < starts.length; ++at) {
        end = text.indexOf('\n', text.indexOf('\n', text.indexOf('\n', end + 1) + 1) + 1);
        starts[at] = end + 1;
      }
      index.blocks.push({first, text, starts});
      if (first % stride === 0) {
        yield last;
      }
    }
  }

  // Sorts `order` in place by `compare`: runs of `run` sorted by
  // insertion, then merged from the bottom, two runs already in order
  // taken as they are.
  function* mergeSort(order, compare) {
    const count = order.length;
    const run = 16;
    for (let left = 0; left < count; left += run) {
      insert(order, compare, left, left + 1, Math.min(left + run, count));
    }
    let from = order;
    let to = new Int32Array(count);
    let work = 0;
    for (let width = run; width < count; width *= 2) {
      for (let left = 0; left < count; left += 2 * width) {
        const middle = Math.min(left + width, count);
        const right = Math.min(left + 2 * width, count);
        let a = left;
        let b = middle;
        if (middle < right && compare(from[middle - 1], from[middle]) > 0) {
          for (let out = left; out < right; ++out) {
            to[out] = a < middle && (b >= right || compare(from[a], from[b]) <= 0) ? from[a++] : from[b++];
          }
        } else {
          for (let out = left; out < right; ++out) {
            to[out] = from[out];
          }
        }
        work += right - left;
        if (work >= stride) {
          work = 0;
          yield left;
        }
      }
      [from, to] = [to, from];
    }
    if (from !== order) {
      order.set(from);
    }
  }

  // Moves each of order[from..to) back by insertion, never before
  // `floor`; returns how far the drinks moved.
  function insert(order, compare, floor, from, to) {
    let moved = 0;
    for (let at = from; at < to; ++at) {
      const value = order[at];
      let place = at;
      while (place > floor && compare(order[place - 1], value) > 0) {
        order[place] = order[place - 1];
        place -= 1;
      }
      order[place] = value;
      moved += at - place;
    }
    return moved;
  }

  // Puts `order`, nearly in order by `compare`, in order: by insertion,
  // which compares each drink once with the one before where it is in
  // order, unless the drinks move far; then by a merge sort.
  function* settle(order, compare) {
    let moved = 0;
    for (let from = 0; from < order.length; from += stride) {
      moved += insert(order, compare, 0, Math.max(1, from), Math.min(order.length, from + stride));
      if (moved > order.length) {
        yield* mergeSort(order, compare);
        return;
      }
      yield from;
    }
  }

  // A sort key for each name is its folded text, each run of digits led
  // by its length so that 9 comes before 10, as the collator has it. Its
  // first 24 characters are kept as six bits each (in the order of the
  // characters: most of them letters, digits, spaces and punctuation), two
  // to a number, in twelve columns of a number for each drink: keys whose
  // numbers differ compare as their numbers do.
  const columns = 12;
  const sixBits = new Uint8Array(128).map((_, code) =>
    code < 0x20 ? 0 : code < 0x3A ? code - 0x1F : code < 0x61 ? 27 : code < 0x7B ? code - 0x45 : 54);

  function isDigit(code) {
    return code >= 48 && code <= 57;
  }

  // The first characters of the key of the folded name at text[from..]
  // (up to a line feed), six bits each, into `codes`; returns how many.
  function keyCodes(text, from, codes) {
    let length = 0;
    for (let at = from; length < codes.length;) {
      const code = text.charCodeAt(at);
      if (code === 10 || !(code >= 0)) {
        break;
      }
      if (!isDigit(code)) {
        codes[length++] = code < 128 ? sixBits[code] : 55;
        at += 1;
        continue;
      }
      // A run of digits: its length first, without leading zeros.
      while (text.charCodeAt(at) === 48 && isDigit(text.charCodeAt(at + 1))) {
        at += 1;
      }
      let end = at;
      while (isDigit(text.charCodeAt(end))) {
        end += 1;
      }
      codes[length++] = sixBits[48 + Math.min(9, end - at)];
      for (; at < end && length < codes.length; ++at) {
        codes[length++] = sixBits[text.charCodeAt(at)];
      }
      at = end;
    }
    return length;
  }

  // Puts the key of the folded name at text[from..] into `keys`, as drink
  // `drink` of `count`, two codes to a column (the columns after it stay 0).
  const codes = new Uint8Array(2 * columns);
  function pack(text, from, keys, drink, count) {
    const length = keyCodes(text, from, codes);
    for (let code = 0; code < length; code += 2) {
      keys[(code >> 1) * count + drink] = codes[code] * 64 + (code + 1 < length ? codes[code + 1] : 0);
    }
  }

  function compareKeys(keys, count, a, b) {
    for (let column = 0; column < columns * count; column += count) {
      const by = keys[column + a] - keys[column + b];
      if (by !== 0) {
        return by;
      }
    }
    return 0;
  }

  // Whether a name is of letters, digits and spaces alone, with no number
  // of more than nine digits: the kind whose order its key may decide.
  function isPlain(name) {
    let digits = 0;
    for (let at = 0; at < name.length; ++at) {
      const code = name.charCodeAt(at);
      if (isDigit(code)) {
        digits += 1;
        if (digits > 9) {
          return 0;
        }
        continue;
      }
      digits = 0;
      const lower = code | 0x20;
      if (code !== 0x20 && !(lower >= 0x61 && lower <= 0x7A)) {
        return 0;
      }
    }
    return 1;
  }

  // Whether the collator orders plain names as their keys do: checked on
  // every text of one or two plain characters, where a locale that joins
  // two letters into one, orders a letter apart, or passes over spaces
  // shows it.
  function keysDecide(collator) {
    const alphabet = ' 0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';
    const texts = [...alphabet];
    for (const first of alphabet) {
      for (const second of alphabet) {
        texts.push(first + second);
      }
    }
    texts.sort(collator.compare);
    const keys = new Uint16Array(columns * texts.length);
    texts.forEach((text, place) => pack(folded(text) + '\n', 0, keys, place, texts.length));
    for (let at = 1; at < texts.length; ++at) {
      const byKey = compareKeys(keys, texts.length, at - 1, at);
      if (byKey > 0 || (byKey < 0 && collator.compare(texts[at - 1], texts[at]) === 0)) {
        return false;
      }
    }
    return true;
  }

  // The drinks in the order of their keys, ties in their own order: by
  // their keys' numbers from the last column to the first, each a stable
  // counting sort (a column all the same passed over).
  function* radixSort(keys, count) {
    let from = new Int32Array(count);
    for (let at = 0; at < count; ++at) {
      from[at] = at;
    }
    let to = new Int32Array(count);
    const places = new Int32Array(4097);
    for (let column = columns - 1; column >= 0; --column) {
      const values = keys.subarray(column * count, (column + 1) * count);
      places.fill(0);
      for (let at = 0; at < count; ++at) {
        places[values[at] + 1] += 1;
      }
      if (places.includes(count)) {
        continue;
      }
      for (let value = 1; value < places.length; ++value) {
        places[value] += places[value - 1];
      }
      yield 0;
      for (let first = 0; first < count; first += stride) {
        const last = Math.min(count, first + stride);
        for (let at = first; at < last; ++at) {
          const drink = from[at];
          to[places[values[drink]]++] = drink;
        }
        yield last;
      }
      [from, to] = [to, from];
    }
    return from;
  }

  // The drinks in the order of their names: by their keys, made from the
  // folded names, then by the collator between two drinks whose keys tie
  // or whose names are not plain (or all, where the locale orders plain
  // names otherwise), which then finds them all but in order.
  function* sortByName(drinks, index, collator) {
    const count = drinks.count;
    const keys = new Uint16Array(columns * count);
    const plain = new Uint8Array(count);
    for (const {first, text, starts} of index.blocks) {
      for (let at = 0; at + 1 < starts.length; ++at) {
        pack(text, starts[at], keys, first + at, count);
        plain[first + at] = isPlain(drinks.name[first + at]);
      }
      if (first % stride === 0) {
        yield first;
      }
    }
    const order = yield* radixSort(keys, count);
    const names = drinks.name;
    const trusted = keysDecide(collator);
    // A name the same as another is the same to the collator too.
    yield* settle(order, (a, b) => (trusted && plain[a] & plain[b] ? compareKeys(keys, count, a, b) : 0) ||
      (names[a] === names[b] ? 0 : collator.compare(names[a], names[b])) || a - b);
    index.byName = order;
  }

  // Counts in `found` the terms each drink holds, term by term: each is
  // looked for in the folded texts block by block, and a drink counts it
  // only if it held every term before it.
  function* search(index, terms, found) {
    found.fill(0);
    for (let held = 0; held < terms.length; ++held) {
      const term = terms[held];
      for (const {first, text, starts} of index.blocks) {
        let at = 0;
        for (let from = text.indexOf(term); from >= 0; from = text.indexOf(term, starts[at + 1])) {
          while (starts[at + 1] <= from) {
            at += 1;
          }
          if (found[first + at] === held) {
            found[first + at] = held + 1;
          }
        }
        if (first % stride === 0) {
          yield first;
        }
      }
    }
  }

  // The drinks the search and the chosen labels leave, into `shown` in the
  // order given (null: the drinks' own), and for each label the drinks all
  // the other filters leave with it: checking it would give that many (or
  // add that many, within its group). Returns how many are shown, and the
  // tallies by label number.
  function* filter(drinks, index, filtering, order, shown) {
    const {terms, found, selected, selectedCount} = filtering;
    const wanted = terms.length;
    // For each field, whether each set passes its filter (has a label
    // chosen, or none is chosen), and how many of the drinks counted have it.
    const passing = index.sets.map((list, group) =>
      Uint8Array.from(list, numbers => selectedCount[group] === 0 || numbers.some(number => selected[number] === 1)));
    const counts = index.sets.map(list => new Int32Array(list.length));
    const [set0, set1, set2, set3] = drinks.setOf.map(column => column.values);
    const [pass0, pass1, pass2, pass3] = passing;
    const [count0, count1, count2, count3] = counts;
    let total = 0;
    for (let step = 0; step < drinks.count; ++step) {
      if (step % stride === 0 && step > 0) {
        yield step;
      }
      const at = order ? order[step] : step;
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
    const tallies = new Int32Array(index.count);
    index.sets.forEach((list, group) => list.forEach((numbers, set) => {
      for (const number of numbers) {
        tallies[number] += counts[group][set];
      }
    }));
    return {total, tallies};
  }

  return {folded, labelsOf, fold, sortByName, search, filter};
})();
