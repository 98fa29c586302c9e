// SPDX-License-Identifier: MIT
// The drinks view: every record of a drinks.json, as a list.
'use strict';

const DrinksView = {
  create(element) {
    return {
      showText(text) {
        const list = document.createElement('ol');
        for (const record of JSON.parse(text).records) {
          const item = document.createElement('li');
          item.textContent = record.name;
          list.append(item);
        }
        element.append(list);
      },
    };
  },
};
