// SPDX-License-Identifier: MIT
// The drinks view: every record of a drinks.json, as a list.
(function () {
  'use strict';
  var data = document.getElementById('drinks-data');
  var view = document.getElementById('drinks-view');
  if (!data || !view) {
    return;
  }
  var database = JSON.parse(data.textContent);
  var list = document.createElement('ol');
  database.records.forEach(function (record) {
    var item = document.createElement('li');
    item.textContent = record.name;
    list.append(item);
  });
  view.append(list);
})();
