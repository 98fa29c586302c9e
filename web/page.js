// SPDX-License-Identifier: MIT
// What drinkconv.html does: it takes the two files, hands them to the
// worker that runs the program, and shows and saves what comes back. Put
// into the page when it is built.

'use strict';

// Showing more than this would make the page slow; the saved file is always whole.
const shownReportLimit = 256 * 1024;
// The same for the console, a dot for each drink: the browser lays all of
// it out again as it grows, so a run of millions of dots shown whole would
// take the page many times as long as the conversion.
const shownConsoleLimit = 256 * 1024;
// From this size on, a run takes long enough to want a progress bar.
const progressBarFrom = 1024 * 1024;
// The file a run writes comes in pieces; they are gathered into one Blob
// this many bytes at a time. Each Blob costs the browser a round of its
// own, which slows its reading of the inputs meanwhile: a few large ones
// cost far less than many small ones.
const pieceBatch = 64 * 1024 * 1024;
// How much of each input goes with a run; the worker asks for the rest a
// slice at a time, as the program reads on.
const firstSliceSize = 4 * 1024 * 1024;
// A worker gives news many times a second while it works. One that has
// said nothing for this long, while the page owes it no slice, has been
// ended, by the browser (for want of memory, say) if not by the page.
const silenceLimit = 10000;

const element = id => document.getElementById(id);
const inputs = {drinks1: element('drinks1'), drinks2: element('drinks2')};
const convertButton = element('convert');
const cancelButton = element('cancel');
const saveButton = element('save');
// The Save button of each format, by the value that names it on the
// command line; the report is the run of Convert itself, the exports are
// made by a run of their own when asked for.
const saveButtons = {report: saveButton, csv: element('save-csv'), json: element('save-json'),
                     html: element('save-html')};
const numbers = new Intl.NumberFormat();
const oneDecimal = new Intl.NumberFormat(undefined, {maximumFractionDigits: 1});

const workerUrl = URL.createObjectURL(new Blob([element('worker-source').textContent], {type: 'text/javascript'}));
let worker = null;
// Each run of the program the worker owes an answer to, by its job number:
// what it is ('run' or 'drinks'), the files it reads, the pieces of the
// file it has written so far, and the slices of the inputs being read for
// it: how many, and the last of each input.
const jobs = new Map();
let lastJob = 0;
// When the worker was last heard from.
let heardAt = 0;
let watchdog = null;
// The names of the program's files, by what each is (drinks1, drinks2, and
// each format as saveButtons names it), as its worker gives them once it
// has started; until then, nothing that names a file is shown.
let names = null;
// Which input each name of a dropped file stands for, from the names.
let copyPatterns = null;
// Files dropped before the names came, taken once they have.
let droppedEarly = null;

// The run whose answers the page takes; any other run's are stale.
let lastRun = 0;
let running = false;
// Whether the files chosen now are other than those of the last run.
let choiceIsNew = true;
// Why files of the last drop were not taken, if some were not.
let dropNote = '';
let report = null;
let reportUrl = null;
// The export saved last, kept until the next so that its download can end.
let exportUrl = null;
// The format of the run now going, and the files it reads.
let runFormat = 'report';
let runFiles = null;
// The decoding of the shown report that the page waits for: the last asked.
let lastDecode = 0;
let decodeDone = null;
// What the program wrote to its console, and how much of it is on the page.
let consoleText = '';
let consoleShownLength = 0;
// How much the console has said in all, of which consoleText holds the
// part that is shown.
let consoleLength = 0;
let consoleFramePending = false;
let progressTotal = 0;
// The drinks view, and the listing of its drinks that the page waits for:
// the last asked. It lists the drinks of the report shown, in the code page
// the report is shown in, until a saved file is opened in it.
const drinksView = DrinksView.create(element('drinks-view'));
let lastDrinks = 0;
let drinksPending = false;
let drinksFromReport = false;
// Whether the listing asked for keeps the search and the labels chosen.
let drinksKeep = false;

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

// Says which file is still wanted, or what the choice now is; never an
// error, since nothing has gone wrong by choosing one file first.
// Until the program has named its files, Convert waits with the hint.
function showHint() {
  if (!names) {
    return;
  }
  const one = chosen('drinks1');
  const two = chosen('drinks2');
  let wanted = '';
  if (one && !two) {
    wanted = `Now choose ${names.drinks2}.`;
  } else if (two && !one) {
    wanted = `Now choose ${names.drinks1}.`;
  } else if (one && two && choiceIsNew) {
    wanted = running ? 'Your new choice is kept: press Convert once this run is over.'
                     : 'Both files are chosen: press Convert.';
  }
  element('hint').textContent = [dropNote, wanted].filter(Boolean).join(' ');
  convertButton.disabled = running || !(one && two);
}

function withdrawReport() {
  report = null;
  lastDrinks += 1;
  drinksPending = false;
  if (drinksFromReport) {
    drinksFromReport = false;
    drinksView.clear();
  }
  if (reportUrl) {
    URL.revokeObjectURL(reportUrl);
    reportUrl = null;
  }
  if (exportUrl) {
    URL.revokeObjectURL(exportUrl);
    exportUrl = null;
  }
  for (const button of Object.values(saveButtons)) {
    button.hidden = true;
  }
  element('export-note').hidden = true;
  element('delimiter-row').hidden = true;
  element('report').textContent = '';
  element('report').removeAttribute('aria-busy');
  element('report-note').hidden = true;
  element('report-box').hidden = true;
}

// What one run shows: an export leaves the report it was made beside.
function clearRunResults() {
  consoleText = '';
  consoleShownLength = 0;
  consoleLength = 0;
  element('console-note').hidden = true;
  element('console').textContent = '';
  element('console-box').hidden = true;
  element('messages').textContent = '';
  element('status').textContent = '';
  element('progress-box').hidden = true;
}

function clearResults() {
  withdrawReport();
  clearRunResults();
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

// What the console said; beyond what is shown, it is only counted.
function takeConsole(text) {
  const room = shownConsoleLimit - consoleText.length;
  if (room > 0) {
    consoleText += text.slice(0, room);
  }
  consoleLength += text.length;
}

// Says how much of the console is shown, once it is not all of it.
function noteConsoleCut() {
  const note = element('console-note');
  if (consoleLength > consoleText.length) {
    note.textContent = `Showing the first ${readableSize(consoleText.length)} of the console's ` +
                       `${readableSize(consoleLength)}: a dot for each drink, which the summary counts.`;
    note.hidden = false;
  }
}

// Only the new text is added, so that a run of hundreds of thousands of
// dots costs the page no more than the dots themselves. A CR waits for the
// LF that may follow it. The program begins with an empty line, which the
// page leaves out.
function showConsole() {
  consoleFramePending = false;
  noteConsoleCut();
  let end = consoleText.length;
  if (end > consoleShownLength && consoleText[end - 1] === '\r') {
    end -= 1;
  }
  if (end === consoleShownLength) {
    return;
  }
  let text = consoleText.slice(consoleShownLength, end).replace(/\r\n/g, '\n');
  if (consoleShownLength === 0 && text[0] === '\n') {
    text = text.slice(1);
  }
  consoleShownLength = end;
  if (text === '') {
    return;
  }
  const view = element('console');
  appendToConsole(view, text);
  element('console-box').hidden = false;
  view.scrollTop = view.scrollHeight;
}

// A spreadsheet opened with a double-click splits CSV at semicolons where
// numbers are written with a decimal comma, and at commas elsewhere.
function delimiterForLocale(format) {
  const decimal = format.formatToParts(1.5).find(part => part.type === 'decimal');
  return decimal && decimal.value === ',' ? 'semicolon' : 'comma';
}

function delimiterChosen() {
  const select = element('delimiter');
  return {name: select.value, label: select.selectedOptions[0].textContent};
}

// The note on the Save buttons: what the exports are decoded from, and
// what separates the fields of the CSV; both are held during an export.
function describeExports() {
  element('export-note').textContent =
    `${names.csv}, ${names.json} and ${names.html} are in UTF-8, decoded from ${codePageShown().label}, as the report is shown; ` +
    `${names.csv} separates its fields by ${delimiterChosen().label}.`;
}

function codePageShown() {
  const select = element('codepage');
  return {name: select.value, label: select.selectedOptions[0].textContent};
}

// The program decodes the report in the worker, with the tables its
// exports use; the report is busy until the text for the code page chosen
// last is in place. Resolves then.
function showReport() {
  const note = element('report-note');
  note.hidden = report.shown.length === report.size;
  note.textContent = `Showing the first ${readableSize(report.shown.length)} of ${readableSize(report.size)}; ` +
                     `the saved ${names.report} holds all of it.`;
  describeExports();
  const view = element('report');
  view.setAttribute('aria-busy', 'true');
  element('report-box').hidden = false;
  lastDecode += 1;
  const id = lastDecode;
  const bytes = report.shown.slice().buffer;
  worker.postMessage({type: 'decode', id, bytes, codePage: codePageShown().name}, [bytes]);
  return new Promise(resolve => { decodeDone = {id, resolve}; });
}

// The report is DOS text: CR LF ends a line.
function decoded(data) {
  if (data.id !== lastDecode || !report) {
    return;
  }
  const view = element('report');
  if (data.type === 'decoded') {
    view.textContent = data.text.replace(/\r\n/g, '\n');
  } else {
    view.textContent = '';
    element('report-note').hidden = false;
    element('report-note').textContent = `The report cannot be shown (${data.text}); Save ${names.report} still gives it.`;
  }
  view.removeAttribute('aria-busy');
  decodeDone.resolve();
}

// The drinks of the report shown, from the program's JSON export of the
// same files in the same code page: the page reads no database itself.
// Read again, as an export is, since the run moved their bytes away.
function listDrinks(keep) {
  if (!report) {
    return;
  }
  lastDrinks += 1;
  drinksFromReport = true;
  if (report.converted > DrinksView.limit) {
    drinksPending = false;
    drinksView.tooLarge(report.converted);
    return;
  }
  const id = lastDrinks;
  const files = report.files;
  const codePage = codePageShown();
  drinksPending = true;
  drinksKeep = keep;
  if (!keep) {
    drinksView.loading('Listing the drinks…');
  }
  startJob('drinks', files, () => id === lastDrinks, {type: 'drinks', id, codePage: codePage.name});
}

function drinksListed(data) {
  if (data.id !== lastDrinks || !report || !drinksFromReport) {
    return;
  }
  drinksPending = false;
  const unlisted = reason => drinksView.fail(`The drinks cannot be listed (${reason}); the report and the exports ` +
                                             'are as they were.');
  if (data.type === 'drinks-fault') {
    unlisted(data.text);
    return;
  }
  if (data.type === 'silent') {
    unlisted('the converter stopped answering');
    return;
  }
  if (data.status !== 0) {
    const first = data.failures[0];
    unlisted(first ? `${first.file}: ${first.reason}` : `the program's status was ${data.status}`);
    return;
  }
  const source = `The drinks of ${names.drinks1} and ${names.drinks2}, decoded from ${codePageShown().label}, ` +
                 'as the report is shown.';
  const warnings = report.warnings;
  data.file.blob.text().then(text => {
    if (data.id === lastDrinks && drinksFromReport) {
      drinksView.showText(text, {name: names.json, source, warnings, keep: drinksKeep});
    }
  });
}

// A saved drinks file, chosen in the view or dropped on the page: once it
// is listed, the view no longer follows the report.
function drinksOpened() {
  lastDrinks += 1;
  drinksPending = false;
  drinksFromReport = false;
}

function openDrinksFile(file) {
  drinksView.openFile(file).then(listed => {
    if (listed) {
      drinksOpened();
    }
  });
}

drinksView.onOpen = drinksOpened;

function setSavesEnabled(enabled) {
  for (const button of Object.values(saveButtons)) {
    button.disabled = !enabled;
  }
}

// Focus goes to what the user is to read or do next before the control
// that had it goes away, so it never falls back to the page itself.
function endRun(state, focusTarget) {
  running = false;
  setState(state);
  element('progress-box').hidden = true;
  setSavesEnabled(true);
  element('codepage').disabled = false;
  element('delimiter').disabled = false;
  focusTarget.focus();
  cancelButton.hidden = true;
  showHint();
}

// Each file is read here, in the page, and its bytes are moved to the
// worker, not copied: some engines refuse a worker started from a Blob the
// reading of a file chosen on a page opened from disk. Its first slice
// goes with the run, and tells whether it can be read at all; a small
// file goes whole. Only the whole file is refused once it has gone away:
// a slice of it reads as empty.
function firstSlice(file) {
  const read = file.size <= firstSliceSize ? file : file.slice(0, firstSliceSize);
  return read.arrayBuffer().then(bytes => ({size: file.size, bytes}), () => ({size: file.size, bytes: null}));
}

// Asks the worker for a run of the program on `files`, once their first
// slices are read, unless `wanted` says by then that the page no longer
// wants it. `message` says what run.
function startJob(kind, files, wanted, message) {
  lastJob += 1;
  const job = lastJob;
  Promise.all([firstSlice(files.drinks1), firstSlice(files.drinks2)]).then(([drinks1, drinks2]) => {
    if (!wanted()) {
      return;
    }
    jobs.set(job, {kind, files, parts: [], batch: [], batchLength: 0, head: new Uint8Array(shownReportLimit),
                   headLength: 0, owed: 0, reading: {drinks1: Promise.resolve(), drinks2: Promise.resolve()}});
    hear();
    const moved = [drinks1, drinks2].filter(file => file.bytes).map(file => file.bytes);
    worker.postMessage({...message, job, drinks1, drinks2}, moved);
  });
}

// The slice of an input the worker asks for, read while others are, but
// handed over in the order asked, so that the program reads the file as
// it lies; null where it cannot be read whole (the file changed or went
// away since it was chosen), which the program reports, rather than
// convert a file cut short.
function readSlice(from, data) {
  const job = jobs.get(data.job);
  if (!job) {
    return;
  }
  job.owed += 1;
  const file = job.files[data.role];
  const read = file.slice(data.offset, data.offset + data.length).arrayBuffer()
    .then(bytes => bytes.byteLength === data.length ? bytes : null, () => null);
  job.reading[data.role] = Promise.all([read, job.reading[data.role]]).then(([bytes]) => {
    job.owed -= 1;
    hear();
    if (jobs.get(data.job) === job) {
      const answer = {type: 'slice', job: data.job, role: data.role, bytes};
      from.postMessage(answer, bytes ? [bytes] : []);
    }
  });
}

// A piece of the file the program writes, as it writes it. The pieces
// become Blobs a batch at a time, so that the browser may keep them out of
// the page's memory; the file is the Blob of all of them. Its beginning,
// which the page shows, is kept aside as it comes.
function takePiece(data) {
  const job = jobs.get(data.job);
  if (!job) {
    return;
  }
  const bytes = new Uint8Array(data.bytes);
  if (job.headLength < job.head.length) {
    const taken = bytes.subarray(0, job.head.length - job.headLength);
    job.head.set(taken, job.headLength);
    job.headLength += taken.length;
  }
  job.batch.push(bytes);
  job.batchLength += bytes.length;
  if (job.batchLength >= pieceBatch) {
    endBatch(job);
  }
}

function endBatch(job) {
  job.parts.push(new Blob(job.batch));
  job.batch = [];
  job.batchLength = 0;
}

// What the run of `data` wrote, once it is over: the file, and its
// beginning. Nothing for a run that failed, whose pieces are dropped.
function fileOf(data) {
  const job = jobs.get(data.job);
  jobs.delete(data.job);
  if (!job || data.status !== 0) {
    return null;
  }
  endBatch(job);
  return {blob: new Blob(job.parts, {type: 'application/octet-stream'}), head: job.head.subarray(0, job.headLength)};
}

function hear() {
  heardAt = performance.now();
}

// Ends the worker that no longer answers, and every run it owed, with one
// sentence; a fresh worker takes the next run.
function checkSilence() {
  const owed = Array.from(jobs.values());
  if (owed.length === 0 || owed.some(job => job.owed > 0) || performance.now() - heardAt < silenceLimit) {
    return;
  }
  restartWorker();
  for (const job of owed) {
    if (job.kind === 'drinks') {
      drinksListed({type: 'silent', id: lastDrinks});
    }
  }
  if (running) {
    failRun('The converter stopped answering, perhaps for want of memory: nothing was made. ' +
            'Close other tabs, reload the page and convert again.');
  }
}

// Convert reads the files chosen now; an export reads again those the
// report shown came from, so that all three files are of one database.
function startRun(format) {
  const exporting = format !== 'report';
  if (exporting && !report) {
    return;
  }
  const files = exporting ? report.files : {drinks1: chosen('drinks1'), drinks2: chosen('drinks2')};
  if (running || !files.drinks1 || !files.drinks2) {
    return;
  }
  if (exporting) {
    clearRunResults();
  } else {
    clearResults();
    choiceIsNew = false;
  }
  lastRun += 1;
  const id = lastRun;
  running = true;
  runFormat = format;
  runFiles = files;
  setState('running');
  progressTotal = files.drinks1.size;
  element('progress').value = 0;
  element('progress-box').hidden = progressTotal < progressBarFrom;
  element('status').textContent = exporting ? `Making ${names[format]}…` : 'Converting…';
  cancelButton.hidden = false;
  cancelButton.focus();
  setSavesEnabled(false);
  // An export is made in the code page the report is shown in when Save
  // is pressed, as the note on the Save buttons says; the choice is held
  // until it ends, so that the note, the report and the file agree.
  element('codepage').disabled = exporting;
  element('delimiter').disabled = exporting;
  showHint();
  const codePage = codePageShown().name;
  const delimiter = format === 'csv' ? delimiterChosen().name : '';
  startJob('run', files, () => id === lastRun, {type: 'run', id, format, codePage, delimiter});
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

function summaryOf(output, result, size) {
  const parts = [`Converted ${plural(result.converted, 'drink')}: ${output} holds ${readableSize(size)}.`];
  if (result.warnings.length === 0) {
    parts.push('No warnings.');
  } else {
    parts.push(`${plural(result.warnings.length, 'warning')}, each on its line below.`);
  }
  for (const warning of result.warnings) {
    if (warning.kind === 'records-left') {
      const count = warning.recordsLeft;
      parts.push(`${plural(count, 'record')} of ${names.drinks1} ${count === 1 ? 'was' : 'were'} not converted.`);
    }
  }
  return parts.join(' ');
}

function finishRun(result, file) {
  showConsole();
  element('messages').textContent = result.messages.join('\n');
  if (result.status !== 0) {
    element('status').textContent = adviceFor(result.failures);
    endRun('failed', element('status'));
    return;
  }
  const blob = file.blob;
  const format = runFormat;
  const files = runFiles;
  const summary = summaryOf(names[format], result, blob.size);
  const state = result.warnings.length > 0 ? 'warned' : 'converted';
  if (format !== 'report') {
    if (exportUrl) {
      URL.revokeObjectURL(exportUrl);
    }
    exportUrl = URL.createObjectURL(blob);
    download(exportUrl, names[format]);
    element('status').textContent = summary;
    endRun(state, saveButtons[format]);
    return;
  }
  // The run is not over until the report is in place, so no new run can
  // begin in between.
  report = {size: blob.size, shown: file.head, files, converted: result.converted, warnings: result.warnings};
  reportUrl = URL.createObjectURL(blob);
  showReport().then(() => {
    if (result.id !== lastRun) {
      return;
    }
    element('status').textContent = summary;
    for (const button of Object.values(saveButtons)) {
      button.hidden = false;
    }
    element('export-note').hidden = false;
    element('delimiter-row').hidden = false;
    endRun(state, saveButton);
    listDrinks(false);
  });
}

function failRun(advice) {
  element('status').textContent = advice;
  endRun('failed', element('status'));
}

function answer(event) {
  const data = event.data;
  hear();
  if (data.type === 'read') {
    readSlice(event.target, data);
    return;
  }
  if (data.type === 'piece') {
    takePiece(data);
    return;
  }
  if (data.type === 'ready') {
    takeNames(data.names);
    return;
  }
  if (data.type === 'decoded' || data.type === 'decode-fault') {
    decoded(data);
    return;
  }
  if (data.type === 'drinks' || data.type === 'drinks-fault') {
    drinksListed({...data, file: fileOf(data)});
    if (data.type === 'drinks-fault') {
      restartWorker();
    }
    return;
  }
  if (data.type === 'done' || data.type === 'fault') {
    const file = fileOf(data);
    if (data.type === 'fault') {
      restartWorker();
    }
    if (running && data.id === lastRun) {
      if (data.type === 'done') {
        finishRun(data, file);
      } else {
        failRun(`The converter stopped (${data.text}): reload the page and convert again.`);
      }
    }
    return;
  }
  // The view's listing gives progress too, under numbers of its own.
  const job = jobs.get(data.job);
  if (!running || data.id !== lastRun || !job || job.kind !== 'run') {
    return;
  }
  if (data.type === 'console') {
    takeConsole(data.text);
    if (!consoleFramePending) {
      consoleFramePending = true;
      requestAnimationFrame(showConsole);
    }
  } else if (data.type === 'progress') {
    if (progressTotal > 0) {
      element('progress').value = data.bytesRead / progressTotal;
    }
  }
}

function startWorker() {
  worker = new Worker(workerUrl);
  if (!watchdog) {
    watchdog = setInterval(checkSilence, 1000);
  }
  worker.onmessage = answer;
  // A worker that never started never gave the names either, and without
  // them Convert stays disabled: the page says so at once.
  worker.onerror = event => {
    event.preventDefault();
    if (running || !names) {
      failRun(`The converter could not start (${event.message}): reload the page.`);
    }
  };
}

// A worker that is ended owes nothing more, and gives nothing more.
function restartWorker() {
  worker.terminate();
  jobs.clear();
  startWorker();
}

// Ending the worker is the one way to stop the program mid-run; a fresh
// one takes the next run.
function cancelRun() {
  if (!running) {
    return;
  }
  lastRun += 1;
  restartWorker();
  if (runFormat === 'report') {
    withdrawReport();
    element('status').textContent = 'Stopped: no report was made. Press Convert to start again.';
    choiceIsNew = true;
  } else {
    element('status').textContent = `Stopped: ${names[runFormat]} was not made.`;
    // A decoding or a listing the ended worker still owed is asked of the
    // new one.
    if (element('report').hasAttribute('aria-busy')) {
      showReport();
    }
    if (drinksPending) {
      listDrinks(true);
    }
  }
  endRun('stopped', element('status'));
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

function saveReport() {
  if (reportUrl) {
    download(reportUrl, names.report);
  }
}

// A choice made during a run is left for the next run; the results on the
// page stay those of the files they came from, as their summary says.
function choiceChanged() {
  dropNote = '';
  choiceIsNew = true;
  showHint();
}

inputs.drinks1.addEventListener('change', choiceChanged);
inputs.drinks2.addEventListener('change', choiceChanged);
convertButton.addEventListener('click', () => startRun('report'));
cancelButton.addEventListener('click', cancelRun);
saveButton.addEventListener('click', saveReport);
for (const format of ['csv', 'json', 'html']) {
  saveButtons[format].addEventListener('click', () => startRun(format));
}
element('codepage').addEventListener('change', () => {
  if (report) {
    showReport();
    if (drinksFromReport) {
      listDrinks(true);
    }
  }
});
element('delimiter').value = delimiterForLocale(new Intl.NumberFormat());
element('delimiter').addEventListener('change', describeExports);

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
  return Object.keys(inputs).find(which => copyPatterns[which].test(name.trim())) || null;
}

function placeDropped(files) {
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
    choiceIsNew = true;
  }
  if (drinksFile) {
    openDrinksFile(drinksFile);
  }
  dropNote = files.length === 0 ? `Nothing was taken: drop the files themselves, ${names.drinks1} and ${names.drinks2}.`
           : refused.length > 0 ? `Not taken: ${refused.join('; ')}.` : '';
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
  if (names) {
    placeDropped(files);
  } else {
    droppedEarly = files;
  }
});

// The names come with every worker started, the same each time.
function takeNames(given) {
  if (names) {
    return;
  }
  // A program without a file the page shows is a page built from parts
  // that do not belong together: nothing runs.
  const roles = ['drinks1', 'drinks2', ...Object.keys(saveButtons)];
  const missing = roles.filter(role => !given[role]);
  if (missing.length > 0) {
    failRun(`The converter could not start (it names no file for ${missing.join(', ')}): reload the page.`);
    return;
  }
  names = given;
  copyPatterns = {drinks1: copiesOf(names.drinks1), drinks2: copiesOf(names.drinks2)};
  for (const place of document.querySelectorAll('[data-file]')) {
    place.textContent = names[place.dataset.file];
  }
  showHint();
  if (droppedEarly) {
    placeDropped(droppedEarly);
    droppedEarly = null;
  }
}

startWorker();
showHint();
