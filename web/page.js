// SPDX-License-Identifier: MIT
// What drinkconv.html does: it takes the two files, has the program run on
// them by the Converter (the worker behind one promise per run), and shows
// and saves what comes back, the drinks first. Put into the page when it
// is built.

'use strict';

// Showing more than this would make the page slow; the saved file is always whole.
const shownReportLimit = 256 * 1024;
// The same for the console, a dot for each drink: the browser lays all of
// it out again as it grows, so a run of millions of dots shown whole would
// take the page many times as long as the conversion.
const shownConsoleLimit = 256 * 1024;
// From this size on, a run takes long enough to want a progress bar.
const progressBarFrom = 1024 * 1024;

const element = id => document.getElementById(id);
const inputs = {drinks1: element('drinks1'), drinks2: element('drinks2')};
const convertButton = element('convert');
// Where the browser lets a page write a file the user chooses, Convert can
// write the report there as it is made; elsewhere only Convert is offered.
const convertSaveAsButton = element('convert-save-as');
const canSaveAs = typeof window.showSaveFilePicker === 'function';
const cancelButton = element('cancel');
// The page's words for the program's code pages and delimiters, by the
// program's names for them; the program says which there are.
const codePageLabels = {'437': 'DOS code page 437 (US)', '850': 'DOS code page 850 (Europe)', '1252': 'Windows-1252',
                        'latin1': 'ISO 8859-1 (Latin-1)', 'utf8': 'UTF-8'};
const delimiterLabels = {comma: 'commas', semicolon: 'semicolons', tab: 'tabs'};
// The parts of what a run made, one shown at a time under its tab: the
// drinks, the report and the console.
const tabs = {drinks: element('tab-drinks'), report: element('tab-report'), console: element('tab-console')};
// The page's elements that more than one part of it changes, looked up once.
const ui = {
  status: element('status'), messages: element('messages'), folded: element('folded'), openSaved: element('open-saved'),
  progressBox: element('progress-box'), progress: element('progress'),
  codePage: element('codepage'), codePageRow: element('codepage-row'),
  delimiter: element('delimiter'), delimiterRow: element('delimiter-row'), exportNote: element('export-note'),
  report: element('report'), reportNote: element('report-note'), console: element('console'),
  consoleNote: element('console-note'), drinksView: element('drinks-view'), drinksDropNote: element('drinks-drop-note'),
};
const numbers = new Intl.NumberFormat();
const oneDecimal = new Intl.NumberFormat(undefined, {maximumFractionDigits: 1});

const converter = new Converter(element('worker-source').textContent, {headSize: shownReportLimit});
// The drinks view. It lists the drinks of the report shown, in the code
// page the report is shown in, until a saved file is opened in it, which
// the page offers beside the drop zone (open-saved), out of the drinks' way.
const drinksView = DrinksView.create(ui.drinksView);

// All the page knows between events. Each task it has asked for (a run, a
// decoding, a listing) is an object here while its answer is wanted: an
// answer for another is stale.
const page = {
  // The names of the program's files, by what each is (drinks1, drinks2,
  // and each format's value), as its worker gives them once it has started;
  // until then, nothing that names a file is shown.
  names: null,
  // The program's formats, as its worker gives them: `report` (the one
  // Convert writes), `delimited`, `listed` and the layout the view checks
  // the listed format's files against (see Converter), and `auto`, the code
  // page's name that has the program choose it from the text.
  program: null,
  // The Save button of each format, by its value, in the program's order:
  // the report is the run of Convert itself, the exports are made by a run
  // of their own when asked for.
  saveButtons: {},
  // Which input each name of a dropped file stands for, from the names.
  copyPatterns: null,
  // Files dropped before the names came, taken once they have.
  droppedEarly: null,
  // The run going: its format, the files it reads and the name of the file
  // it is written to, if it is.
  run: null,
  // Whether the browser is asking where to write the report.
  choosingFile: false,
  // Whether the files chosen now are other than those of the last run.
  choiceIsNew: true,
  // Why files of the last drop were not taken, if some were not.
  dropNote: '',
  // The report shown: its size, first bytes, files, what the run said, and
  // the URL of its Blob, or the name of the file it was written to instead.
  report: null,
  // The export saved last, kept until the next so that its download can end.
  exportUrl: null,
  // The decoding of the shown report that is wanted: the last asked.
  decoding: null,
  // The listing of the report's drinks while the view follows the report,
  // and whether it keeps the search and the labels chosen.
  listing: null,
  // Whether the drinks of a Convert are to be scrolled into sight once
  // listed: not once the user has clicked, typed or scrolled meanwhile,
  // so that nothing moves under the pointer.
  sightOwed: false,
  // What the program wrote to its console, of which `text` is shown, and
  // how much of that is on the page.
  console: {text: '', shownLength: 0, length: 0, framePending: false},
};

function chosen(name) {
  const files = inputs[name].files;
  return files.length > 0 ? files[0] : null;
}

function plural(count, word) {
  return `${numbers.format(count)} ${word}${count === 1 ? '' : 's'}`;
}

function readableSize(bytes) {
  const units = ['KiB', 'MiB', 'GiB'];
  if (bytes < 1024) {
    return plural(bytes, 'byte');
  }
  let size = bytes / 1024;
  let unit = 0;
  while (size >= 1024 && unit < units.length - 1) {
    size /= 1024;
    unit += 1;
  }
  return `${oneDecimal.format(size)}\u00a0${units[unit]} (${plural(bytes, 'byte')})`;
}

function setState(state) {
  document.body.dataset.state = state;
}

function panelOf(tab) {
  return element(tab.getAttribute('aria-controls'));
}

// Shows the part under `chosen`, and only it. The console is at its end,
// as a terminal is.
function selectTab(chosen) {
  for (const tab of Object.values(tabs)) {
    const selected = tab === chosen;
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
    panelOf(tab).hidden = !selected;
  }
  if (chosen === tabs.console) {
    ui.console.scrollTop = ui.console.scrollHeight;
  }
}

// A tab is offered while its part has something in it; the drinks' tab
// always is, as a saved drinks file can be opened at any time.
function offerTab(tab, offered) {
  tab.hidden = !offered;
  if (!offered && tab.getAttribute('aria-selected') === 'true') {
    selectTab(tabs.drinks);
  }
}

// The arrow keys, Home and End go from tab to tab, showing each.
function moveAmongTabs(event) {
  const offered = Object.values(tabs).filter(tab => !tab.hidden);
  const at = offered.indexOf(event.target);
  const to = {ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: offered.length - 1}[event.key];
  if (at < 0 || to === undefined) {
    return;
  }
  event.preventDefault();
  const tab = offered[(to + offered.length) % offered.length];
  selectTab(tab);
  tab.focus();
}

// Says which file is still wanted, or what the choice now is; never an
// error, since nothing has gone wrong by choosing one file first.
// Until the program has named its files, Convert waits with the hint.
function showHint() {
  if (!page.names) {
    return;
  }
  const one = chosen('drinks1');
  const two = chosen('drinks2');
  let wanted = '';
  if (one && !two) {
    wanted = `Now choose ${page.names.drinks2}.`;
  } else if (two && !one) {
    wanted = `Now choose ${page.names.drinks1}.`;
  } else if (one && two && page.choiceIsNew) {
    wanted = page.run ? 'Your new choice is kept: press Convert once this run is over.'
                      : 'Both files are chosen: press Convert.';
  }
  element('hint').textContent = [page.dropNote, wanted].filter(Boolean).join(' ');
  convertButton.disabled = Boolean(page.run) || !(one && two);
  convertSaveAsButton.disabled = convertButton.disabled;
}

function withdrawReport() {
  if (page.report) {
    if (page.report.url) {
      URL.revokeObjectURL(page.report.url);
    }
    page.report = null;
  }
  page.decoding = null;
  if (page.listing) {
    page.listing = null;
    drinksView.status('empty');
  }
  if (page.exportUrl) {
    URL.revokeObjectURL(page.exportUrl);
    page.exportUrl = null;
  }
  for (const button of Object.values(page.saveButtons)) {
    button.hidden = true;
  }
  ui.exportNote.hidden = true;
  ui.codePageRow.hidden = true;
  ui.delimiterRow.hidden = true;
  ui.report.textContent = '';
  ui.report.removeAttribute('aria-busy');
  ui.reportNote.hidden = true;
  offerTab(tabs.report, false);
}

// What one run shows: an export leaves the report it was made beside.
function clearRunResults() {
  page.console = {text: '', shownLength: 0, length: 0, framePending: false};
  ui.consoleNote.hidden = true;
  ui.console.textContent = '';
  ui.messages.textContent = '';
  ui.status.textContent = '';
  ui.progressBox.hidden = true;
}

// What Convert clears: everything a run made. An export's console takes
// the place of the last, under the same tab.
function clearResults() {
  withdrawReport();
  clearRunResults();
  offerTab(tabs.console, false);
  ui.drinksDropNote.textContent = '';
}

// Dots go into a span of their own, after a place where the line may
// break, so that a long run of them wraps anywhere and no word does.
function appendToConsole(view, text) {
  for (const part of text.split(/(\.+)/)) {
    if (part === '') {
      continue;
    }
    const last = view.lastChild;
    if (part[0] !== '.') {
      view.append(part);
    } else if (last && last.nodeName === 'SPAN') {
      last.firstChild.appendData(part);
    } else {
      const dots = document.createElement('span');
      dots.className = 'dots';
      dots.append(part);
      view.append(document.createElement('wbr'), dots);
    }
  }
}

// What the console said; beyond what is shown, it is only counted. It is
// shown at the next frame.
function takeConsole(text) {
  const shown = page.console;
  const room = shownConsoleLimit - shown.text.length;
  if (room > 0) {
    shown.text += text.slice(0, room);
  }
  shown.length += text.length;
  if (!shown.framePending) {
    shown.framePending = true;
    requestAnimationFrame(showConsole);
  }
}

// Says how much of the console is shown, once it is not all of it.
function noteConsoleCut() {
  const note = ui.consoleNote;
  if (page.console.length > page.console.text.length) {
    note.textContent = `Showing the first ${readableSize(page.console.text.length)} of the console's ` +
                       `${readableSize(page.console.length)}: a dot for each drink, which the summary counts.`;
    note.hidden = false;
  }
}

// Only the new text is added, so that a run of hundreds of thousands of
// dots costs the page no more than the dots themselves. A CR waits for the
// LF that may follow it. The program begins with an empty line, which the
// page leaves out.
function showConsole() {
  const shown = page.console;
  shown.framePending = false;
  noteConsoleCut();
  let end = shown.text.length;
  if (end > shown.shownLength && shown.text[end - 1] === '\r') {
    end -= 1;
  }
  if (end === shown.shownLength) {
    return;
  }
  let text = shown.text.slice(shown.shownLength, end).replace(/\r\n/g, '\n');
  if (shown.shownLength === 0 && text[0] === '\n') {
    text = text.slice(1);
  }
  shown.shownLength = end;
  if (text === '') {
    return;
  }
  const view = ui.console;
  appendToConsole(view, text);
  // While Convert runs, its console is what there is to see.
  if (tabs.console.hidden) {
    offerTab(tabs.console, true);
    if (page.run && page.run.format === page.program.report) {
      selectTab(tabs.console);
    }
  }
  view.scrollTop = view.scrollHeight;
}

// A spreadsheet opened with a double-click splits CSV at semicolons where
// numbers are written with a decimal comma, and at commas elsewhere.
function delimiterForLocale(format) {
  const decimal = format.formatToParts(1.5).find(part => part.type === 'decimal');
  return decimal && decimal.value === ',' ? 'semicolon' : 'comma';
}

function delimiterChosen() {
  const select = ui.delimiter;
  return {name: select.value, label: select.selectedOptions[0].textContent};
}

// The note on the Save buttons: what the exports are decoded from, and
// what separates the fields of the CSV; both are held during an export.
function describeExports() {
  const names = page.names;
  ui.exportNote.textContent =
    `${inWords(exportNames())} are in UTF-8, decoded from ${codePageShown().label}` +
    `${chosenFromText()}, as the report is shown; ` +
    `${names[page.program.delimited]} separates its fields by ${delimiterChosen().label}.`;
}

// What the notes add when the code page shown is the one the text chose.
function chosenFromText() {
  return page.report && page.report.codePageFromText ? ', which its accented letters read best in' : '';
}

// "a, b and c".
function inWords(names) {
  return names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

// The files of the exports, in the program's order of its formats.
function exportNames() {
  const formats = Object.keys(page.saveButtons).filter(format => format !== page.program.report);
  return formats.map(format => page.names[format]);
}

function codePageShown() {
  const select = ui.codePage;
  return {name: select.value, label: select.selectedOptions[0].textContent};
}

// Where the whole report is: in the file it was written to as it was
// made, or in the one Save gives.
function savedReport() {
  return page.report.savedAs || `the saved ${page.names[page.program.report]}`;
}

// The program decodes the report in the worker, with the tables its
// exports use; the report is busy until the text for the code page chosen
// last is in place. Resolves then, or once another is asked for.
function showReport() {
  const report = page.report;
  const note = ui.reportNote;
  note.hidden = report.shown.length === report.size;
  note.textContent = `Showing the first ${readableSize(report.shown.length)} of ${readableSize(report.size)}; ` +
                     `${savedReport()} holds all of it.`;
  describeExports();
  const view = ui.report;
  view.setAttribute('aria-busy', 'true');
  offerTab(tabs.report, true);
  const decoding = {};
  page.decoding = decoding;
  return converter.decode(report.shown, codePageShown().name).then(text => {
    if (page.decoding === decoding) {
      // The report is DOS text: CR LF ends a line.
      view.textContent = text.replace(/\r\n/g, '\n');
      view.removeAttribute('aria-busy');
    }
  }, ended => {
    if (page.decoding !== decoding) {
      return null;
    }
    // The worker that owed it was ended under it: a fresh one decodes.
    if (ended.why === 'stopped') {
      return showReport();
    }
    view.textContent = '';
    note.hidden = false;
    const whole = report.savedAs ? `${report.savedAs} holds it`
                                 : `Save ${page.names[page.program.report]} still gives it`;
    note.textContent = `The report cannot be shown (${ended.message}); ${whole}.`;
    view.removeAttribute('aria-busy');
    return null;
  });
}

// The drinks of the report shown, from the program's JSON export of the
// same files in the same code page, a quiet run: the page reads no
// database itself. Read again, as an export is, since the run moved their
// bytes away.
function listDrinks(keep) {
  const report = page.report;
  if (!report) {
    return;
  }
  const listing = {keep};
  page.listing = listing;
  // A report's first listing decodes the drinks from the code page their
  // text reads best in, and the report is shown in it too; a code page the
  // reader chooses holds from then on.
  const fromText = report.codePage === null;
  if (!keep) {
    drinksView.status('loading', 'Listing the drinks…');
  }
  const unlisted = reason => drinksView.status('failed', `The drinks cannot be listed (${reason}); the report and ` +
                                                         'the exports are as they were.');
  converter.run({format: page.program.listed, codePage: fromText ? page.program.auto : codePageShown().name},
                report.files).then(outcome => {
    if (page.listing !== listing) {
      return;
    }
    if (outcome.status !== 0) {
      const first = outcome.failures[0];
      unlisted(first ? `${first.file}: ${first.reason}` : `the program's status was ${outcome.status}`);
      return;
    }
    if (fromText) {
      report.codePage = outcome.codePage;
      report.codePageFromText = true;
      if (ui.codePage.value !== outcome.codePage) {
        ui.codePage.value = outcome.codePage;
        showReport();
      } else {
        describeExports();
      }
    }
    const source = `The drinks of ${page.names.drinks1} and ${page.names.drinks2}, decoded from ${codePageShown().label}` +
                   `${chosenFromText()}, as the report is shown.`;
    const warnings = report.warnings;
    const none = noDrinks(report.files);
    drinksView.showBlob(outcome.file.blob,
                        {layout: page.program.layout, name: page.names[page.program.listed], source, warnings, keep, none})
      .then(listed => {
        if (listed && page.listing === listing && page.sightOwed) {
          // Once the view has laid out its first cards, at its next frame.
          requestAnimationFrame(() => requestAnimationFrame(bringDrinksIntoSight));
        }
      });
  }, ended => {
    if (page.listing !== listing) {
      return;
    }
    // The worker that owed it was ended under it: a fresh one lists.
    if (ended.why === 'stopped') {
      listDrinks(keep);
    } else {
      unlisted(ended.why === 'silent' ? 'the converter stopped answering' : ended.message);
    }
  });
}

// A saved drinks file, chosen beside the drop zone or dropped on the page: once it
// is listed, the view no longer follows the report, and shows.
function drinksOpened() {
  page.listing = null;
  selectTab(tabs.drinks);
}

// A file dropped on the drinks is refused by the view, there; one dropped
// anywhere else is refused in the hint beside the files, in the view's words.
function openDrinksFile(file, onDrinks) {
  drinksView.openFile(file, page.program.layout).then(listed => {
    if (listed) {
      drinksOpened();
    } else if (!onDrinks) {
      const refusal = ui.drinksView.querySelector('.drinks-note').textContent;
      page.dropNote = [page.dropNote, refusal].filter(Boolean).join(' ');
      showHint();
    }
  });
}

// Once a conversion has made its report, the drop zone and Convert fold
// into one line naming the files, so that the drinks are on the first
// screen; Change the files, a new choice or a drop unfolds them.
function foldInputs(files) {
  element('folded-files').textContent = `Converted from ${files.drinks1.name} and ${files.drinks2.name}.`;
  showFolded(true);
}

function showFolded(folded) {
  ui.folded.hidden = !folded;
  element('drop-zone').hidden = folded;
  convertButton.hidden = folded;
  convertSaveAsButton.hidden = folded || !canSaveAs;
}

function unfoldInputs() {
  if (!ui.folded.hidden) {
    showFolded(false);
  }
}

// The page scrolls as far as brings the first drink's card whole into the
// window while the folded line stays in sight; where the window is too
// short for that, the tabs go to its top. Where that leaves the Save
// button, which has the focus, out of sight, the focus goes to the search.
function bringDrinksIntoSight() {
  if (!page.sightOwed) {
    return;
  }
  page.sightOwed = false;
  const first = element('drinks-list') && element('drinks-list').firstElementChild;
  const top = ui.folded.getBoundingClientRect().top + window.scrollY;
  const tabsTop = tabs.drinks.getBoundingClientRect().top + window.scrollY;
  const wanted = first ? first.getBoundingClientRect().bottom + window.scrollY - window.innerHeight : tabsTop;
  const scroll = wanted <= top ? wanted : tabsTop;
  window.scrollTo(0, Math.max(0, scroll));
  const save = reportSaveButton().getBoundingClientRect();
  const search = element('drinks-search');
  if (document.activeElement === reportSaveButton() && (save.top < 0 || save.bottom > window.innerHeight) && search) {
    search.focus({preventScroll: true});
  }
}

function setSavesEnabled(enabled) {
  for (const button of Object.values(page.saveButtons)) {
    button.disabled = !enabled;
  }
}

// Focus goes to what the user is to read or do next before the control
// that had it goes away, so it never falls back to the page itself.
function endRun(state, focusTarget) {
  page.run = null;
  setState(state);
  ui.progressBox.hidden = true;
  setSavesEnabled(true);
  ui.codePage.disabled = false;
  ui.delimiter.disabled = false;
  focusTarget.focus();
  cancelButton.hidden = true;
  showHint();
}

// Whether Convert may start now.
function canConvert() {
  return !page.run && chosen('drinks1') && chosen('drinks2');
}

// Convert reads the files chosen now; an export reads again those the
// report shown came from, so that all three files are of one database.
// The report goes to `saveTo` ({name, writable}) as it is made, if given.
function startRun(format, saveTo = null) {
  const exporting = format !== page.program.report;
  if (exporting && !page.report) {
    return;
  }
  const files = exporting ? page.report.files : {drinks1: chosen('drinks1'), drinks2: chosen('drinks2')};
  if (page.run || !files.drinks1 || !files.drinks2) {
    return;
  }
  if (exporting) {
    clearRunResults();
  } else {
    clearResults();
    page.choiceIsNew = false;
  }
  const run = {format, files, savedAs: saveTo && saveTo.name};
  page.run = run;
  setState('running');
  const progressTotal = files.drinks1.size;
  ui.progress.value = 0;
  ui.progressBox.hidden = progressTotal < progressBarFrom;
  ui.status.textContent = exporting ? `Making ${page.names[format]}…`
                                 : saveTo ? `Converting into ${saveTo.name}…` : 'Converting…';
  cancelButton.hidden = false;
  cancelButton.focus();
  setSavesEnabled(false);
  // An export is made in the code page the report is shown in when Save
  // is pressed, as the note on the Save buttons says; the choice is held
  // until it ends, so that the note, the report and the file agree.
  ui.codePage.disabled = exporting;
  ui.delimiter.disabled = exporting;
  showHint();
  const choices = {format, codePage: exporting ? codePageShown().name : '',
                   delimiter: format === page.program.delimited ? delimiterChosen().name : ''};
  // A run the page no longer waits for (cancelled) shows nothing more.
  const current = then => value => {
    if (page.run === run) {
      then(value);
    }
  };
  const onConsole = current(takeConsole);
  const onProgress = current(bytesRead => {
    if (progressTotal > 0) {
      ui.progress.value = bytesRead / progressTotal;
    }
  });
  converter.run(choices, files, {onConsole, onProgress, sink: saveTo && saveTo.writable})
    .then(current(outcome => finishRun(run, outcome)), current(ended => failRunEnded(run, ended)));
}

// The file is asked for on the click, as the browser wants, and nothing
// changes until it is given: a dialog dismissed leaves the page as it was.
async function convertAndSaveAs() {
  if (!canConvert() || page.choosingFile) {
    return;
  }
  let name = page.names[page.program.report];
  page.choosingFile = true;
  try {
    const handle = await window.showSaveFilePicker({suggestedName: name});
    name = handle.name;
    const writable = await handle.createWritable();
    if (!canConvert()) {
      writable.abort().catch(() => {});
      return;
    }
    startRun(page.program.report, {name, writable});
  } catch (error) {
    if (error.name === 'AbortError') {
      return;
    }
    ui.status.textContent = `The browser would not let the page write ${name} ` +
      `(${error.message || error.name}): press Convert to keep the report in the page and save it from there.`;
  } finally {
    page.choosingFile = false;
  }
}

// One sentence that says what went wrong and what to do about it, from
// the first failure the program gave; its own words follow below it.
function adviceFor(failures) {
  const first = failures[0];
  if (first && (first.role === 'drinks1' || first.role === 'drinks2')) {
    return `${first.file} could not be read (${first.reason}): choose it again.`;
  }
  if (first && first.role === 'output') {
    return `${first.file} could not be written (${first.reason}): reload the page and convert again.`;
  }
  return 'The conversion failed: reload the page and convert again.';
}

// What a database of no drinks says, naming the file that held none.
function noDrinks(files) {
  return `${page.names.drinks1} holds no drinks${files.drinks1.size === 0 ? ': it is empty' : ''}.`;
}

function summaryOf(output, outcome, size, run) {
  const saved = run.savedAs ? `, written to ${run.savedAs}` : '';
  const parts = [`Converted ${plural(outcome.converted, 'drink')}: ${output} holds ${readableSize(size)}${saved}.`];
  if (outcome.converted === 0) {
    parts.push(noDrinks(run.files));
  }
  if (outcome.warnings.length === 0) {
    parts.push('No warnings.');
  } else {
    parts.push(`${plural(outcome.warnings.length, 'warning')}, each on its line below.`);
  }
  for (const warning of outcome.warnings) {
    // The program's own words for the records it left, which the line
    // below holds too, named by the file they were left in.
    if (warning.kind === 'records-left') {
      parts.push(`${page.names.drinks1}: ${warning.text}.`);
    }
  }
  return parts.join(' ');
}

function finishRun(run, outcome) {
  showConsole();
  ui.messages.textContent = outcome.messages.join('\n');
  if (outcome.status !== 0) {
    failRun(adviceFor(outcome.failures));
    return;
  }
  const blob = outcome.file.blob;
  const format = run.format;
  const summary = summaryOf(page.names[format], outcome, outcome.file.size, run);
  const state = outcome.warnings.length > 0 ? 'warned' : 'converted';
  if (format !== page.program.report) {
    if (page.exportUrl) {
      URL.revokeObjectURL(page.exportUrl);
    }
    page.exportUrl = URL.createObjectURL(blob);
    download(page.exportUrl, page.names[format]);
    ui.status.textContent = summary;
    endRun(state, page.saveButtons[format]);
    return;
  }
  // The run is not over until the report is in place, so no new run can
  // begin in between.
  // A report written to a file as it was made has no Blob to save again.
  page.report = {size: outcome.file.size, shown: outcome.file.head, files: run.files, converted: outcome.converted,
                 warnings: outcome.warnings, url: blob && URL.createObjectURL(blob), savedAs: run.savedAs,
                 codePage: null, codePageFromText: false};
  showReport().then(() => {
    if (page.run !== run) {
      return;
    }
    ui.status.textContent = summary;
    // A run that made nothing offers no Save of it, nor of an export of
    // it; Convert and save as… still writes the empty report where asked.
    const nothing = outcome.file.size === 0;
    for (const button of Object.values(page.saveButtons)) {
      button.hidden = nothing;
    }
    reportSaveButton().hidden = nothing || Boolean(run.savedAs);
    ui.exportNote.hidden = false;
    ui.codePageRow.hidden = false;
    ui.delimiterRow.hidden = false;
    // The drinks first, where the eye is; the report and the console are a
    // tab away, and the Save buttons just above.
    selectTab(tabs.drinks);
    // A choice made during the run stays in sight, with Convert.
    if (!page.choiceIsNew) {
      foldInputs(run.files);
    }
    endRun(state, run.savedAs || nothing ? ui.status : reportSaveButton());
    page.sightOwed = true;
    listDrinks(false);
  });
}

function failRun(advice) {
  ui.status.textContent = advice;
  endRun('failed', ui.status);
}

// A run that ended without the program's answer.
function failRunEnded(run, ended) {
  if (ended.why === 'unwritten') {
    failRun(`${run.savedAs} could not be written (${ended.message}), so the report was not saved. Free some space ` +
            'or choose another file with Convert and save as…, or press Convert to keep the report in the page ' +
            'and save it from there.');
  } else if (ended.why === 'silent') {
    failRun('The converter stopped answering, perhaps for want of memory: nothing was made. ' +
            'Close other tabs, reload the page and convert again.');
  } else if (ended.why === 'unkept') {
    failRun('The browser could not keep what the converter wrote, perhaps for want of disk space: nothing ' +
            'can be saved. Free some space, reload the page and convert again.');
  } else if (ended.why === 'unstarted') {
    failRun(`The converter could not start (${ended.message}): reload the page.`);
  } else {
    failRun(`The converter stopped (${ended.message}): reload the page and convert again.`);
  }
}

function cancelRun() {
  const run = page.run;
  if (!run) {
    return;
  }
  page.run = null;
  // A decoding or a listing the ended worker still owed is asked of the
  // new one, unless the report goes too.
  converter.cancel();
  if (run.format === page.program.report) {
    withdrawReport();
    const unwritten = run.savedAs ? ` and nothing was written to ${run.savedAs}` : '';
    ui.status.textContent = `Stopped: no report was made${unwritten}. Press Convert to start again.`;
    page.choiceIsNew = true;
  } else {
    ui.status.textContent = `Stopped: ${page.names[run.format]} was not made.`;
  }
  endRun('stopped', ui.status);
}

function download(url, name) {
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

function reportSaveButton() {
  return page.saveButtons[page.program.report];
}

// A Save button for each of the program's formats: the report's saves the
// file Convert made, each other's makes its export. The ids are the page's
// own: save for the report, save-VALUE for an export.
function makeSaveButtons(formats, report) {
  const buttons = formats.map(format => {
    const button = document.createElement('button');
    const name = document.createElement('span');
    name.dataset.file = format;
    button.type = 'button';
    button.id = format === report ? 'save' : `save-${format}`;
    button.hidden = true;
    button.append('Save ', name);
    if (format !== report) {
      button.setAttribute('aria-describedby', 'export-note');
    }
    button.addEventListener('click', format === report ? saveReport : () => startRun(format));
    page.saveButtons[format] = button;
    return button;
  });
  element('saves').replaceChildren(...buttons);
}

function saveReport() {
  if (page.report && page.report.url) {
    download(page.report.url, page.names[page.program.report]);
  }
}

// A choice made during a run is left for the next run; the results on the
// page stay those of the files they came from, as their summary says.
function choiceChanged() {
  unfoldInputs();
  page.dropNote = '';
  ui.drinksDropNote.textContent = '';
  page.choiceIsNew = true;
  showHint();
}

for (const input of ['pointerdown', 'keydown', 'wheel', 'touchstart']) {
  document.addEventListener(input, () => { page.sightOwed = false; }, {capture: true, passive: true});
}
inputs.drinks1.addEventListener('change', choiceChanged);
inputs.drinks2.addEventListener('change', choiceChanged);
convertButton.addEventListener('click', () => startRun(page.program.report));
convertSaveAsButton.hidden = !canSaveAs;
convertSaveAsButton.addEventListener('click', convertAndSaveAs);
cancelButton.addEventListener('click', cancelRun);
element('change-files').addEventListener('click', () => {
  showFolded(false);
  inputs.drinks1.focus();
});
ui.openSaved.addEventListener('change', () => {
  const file = ui.openSaved.files[0];
  if (file) {
    openDrinksFile(file, false);
  }
});
ui.codePage.addEventListener('change', () => {
  if (page.report) {
    page.report.codePage = ui.codePage.value;
    page.report.codePageFromText = false;
    showReport();
    if (page.listing) {
      listDrinks(true);
    }
  }
});
ui.delimiter.addEventListener('change', describeExports);
for (const tab of Object.values(tabs)) {
  tab.addEventListener('click', () => selectTab(tab));
  tab.addEventListener('keydown', moveAmongTabs);
}

// The names a browser gives a second download of the file `name`, or a
// file manager gives a copy of it, as well as its own, in any case: for
// drinks1.dat, "drinks1 (1).dat", "Copy of DRINKS1.DAT", "drinks1 - Copy.dat",
// "drinks1-2.dat".
function copiesOf(name) {
  const quoted = text => text.replace(/[\\^$.*+?()[\]{}|]/g, '\\$&');
  const dot = name.includes('.') ? name.lastIndexOf('.') : name.length;
  return new RegExp(`^(?:copy(?: \\(\\d+\\))? of )*${quoted(name.slice(0, dot))}` +
                    `(?: ?\\(\\d+\\)| - copy(?: \\(\\d+\\))?|[-_ ]\\d+)*${quoted(name.slice(dot))}$`, 'i');
}

function whichFile(name) {
  return Object.keys(inputs).find(which => page.copyPatterns[which].test(name.trim())) || null;
}

// What a drop could not take is said where it was dropped: on the drinks,
// or beside the files.
function placeDropped(files, onDrinks) {
  const names = page.names;
  const taken = {};
  const refused = [];
  let drinksFile = null;
  for (const file of files) {
    const which = whichFile(file.name);
    // A saved drinks file goes to the view, whatever its name.
    if (!which && /\.json$/i.test(file.name.trim()) && !drinksFile) {
      drinksFile = file;
    } else if (!which) {
      refused.push(`${file.name} (the page takes ${names.drinks1} and ${names.drinks2}, or copies of them)`);
    } else if (taken[which]) {
      refused.push(`${file.name} (${taken[which].name} was dropped as ${names[which]} too)`);
    } else {
      taken[which] = file;
    }
  }
  for (const [which, file] of Object.entries(taken)) {
    const transfer = new DataTransfer();
    transfer.items.add(file);
    inputs[which].files = transfer.files;
  }
  if (Object.keys(taken).length > 0) {
    page.choiceIsNew = true;
  }
  const note = files.length === 0 ? `Nothing was taken: drop the files themselves, ${names.drinks1} and ${names.drinks2}.`
             : refused.length > 0 ? `Not taken: ${refused.join('; ')}.` : '';
  page.dropNote = onDrinks ? '' : note;
  ui.drinksDropNote.textContent = onDrinks ? note : '';
  if (onDrinks && note) {
    drinksView.withdrawRefusal();
  }
  if (drinksFile) {
    openDrinksFile(drinksFile, onDrinks);
  }
  showHint();
}

document.addEventListener('dragover', event => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', event => {
  if (event.relatedTarget === null) {
    document.body.classList.remove('dropping');
  }
});
document.addEventListener('drop', event => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const files = event.dataTransfer ? Array.from(event.dataTransfer.files) : [];
  const onDrinks = event.target instanceof Node && element('drinks-panel').contains(event.target);
  // What a drop beside the files says is said in the drop zone.
  if (!onDrinks) {
    unfoldInputs();
  }
  if (page.names) {
    placeDropped(files, onDrinks);
  } else {
    page.droppedEarly = {files, onDrinks};
  }
});

// The choices of a select, one for each of the program's names, in its
// order, with the page's words for them.
function fillChoices(select, given, labels) {
  select.replaceChildren(...given.map(name => new Option(labels[name] || name, name)));
}

// What the program names, once its first worker has started: its files,
// its formats, its code pages and its delimiters.
function takeNames({names, formats, delimitedFormat, listedFormat, layout, autoCodePage, codePages, delimiters}) {
  // A program without a file the page shows, or without a format the page
  // offers, is a page built from parts that do not belong together:
  // nothing runs.
  const shown = Array.from(document.querySelectorAll('[data-file]'), place => place.dataset.file);
  const missing = [...new Set(['drinks1', 'drinks2', ...shown, ...formats])].filter(role => !names[role]);
  const offered = [delimitedFormat, listedFormat].every(format => formats.includes(format));
  if (missing.length > 0 || !offered || codePages.length === 0 || delimiters.length === 0) {
    const named = missing.length > 0 ? `no file for ${missing.join(', ')}`
                : !offered ? 'no format for the delimiter or the drinks' : 'no code page or no delimiter';
    failRun(`The converter could not start (it names ${named}): reload the page.`);
    return;
  }
  page.program = {report: formats[0], delimited: delimitedFormat, listed: listedFormat, layout, auto: autoCodePage};
  makeSaveButtons(formats, page.program.report);
  page.names = names;
  page.copyPatterns = {drinks1: copiesOf(names.drinks1), drinks2: copiesOf(names.drinks2)};
  for (const place of document.querySelectorAll('[data-file]')) {
    place.textContent = names[place.dataset.file];
  }
  ui.openSaved.disabled = false;
  fillChoices(ui.codePage, codePages, codePageLabels);
  fillChoices(ui.delimiter, delimiters, delimiterLabels);
  const preferred = delimiterForLocale(new Intl.NumberFormat());
  if (delimiters.includes(preferred)) {
    ui.delimiter.value = preferred;
  }
  showHint();
  if (page.droppedEarly) {
    placeDropped(page.droppedEarly.files, page.droppedEarly.onDrinks);
    page.droppedEarly = null;
  }
}

// A worker that never started never gave the names either, and without
// them Convert stays disabled: the page says so at once.
converter.ready.then(takeNames, ended => failRun(`The converter could not start (${ended.message}): reload the page.`));
showHint();
