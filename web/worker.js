// SPDX-License-Identifier: MIT
// The worker half of the page, put in front of the compiled program. It
// takes the bytes of the chosen files from the page, writes them into the in-memory file
// system under the names the program opens, runs the program and hands back
// its console output, what happened (the records converted, each failure
// and warning as values, the program's own lines), the exit status and the
// file it wrote (the report or an export), untouched. It also decodes the
// bytes of the report the page shows with the program's own tables, runs
// the JSON export for the page's drinks view, and tells the page the names
// of the program's files, which only the program spells.

var drinkconvState = {run: null, lastPost: 0, queue: [], names: null};

// What each of drinkconv_file_name()'s names is, in its order: the two
// inputs, then the file of each format, by the value that names the format
// on the command line.
// The program's files by role ("drinks1", "drinks2", and each format's
// value), as the program names them.
function drinkconvFileNames() {
  var names = {};
  for (var which = 0; Module._drinkconv_file_role(which); ++which) {
    names[UTF8ToString(Module._drinkconv_file_role(which))] = UTF8ToString(Module._drinkconv_file_name(which));
  }
  return names;
}

// A piece of the console or a progress count at most this often: a big
// database writes hundreds of thousands of dots.
var drinkconvPostInterval = 100;

Module.drinkconv = {
  console: function (pointer, length) {
    var run = drinkconvState.run;
    // The console carries only ASCII; one character per byte keeps it exact.
    run.console += String.fromCharCode.apply(null, HEAPU8.subarray(pointer, pointer + length));
    drinkconvPostSoon(run);
  },
  progress: function (bytesRead) {
    var run = drinkconvState.run;
    run.bytesRead = bytesRead;
    drinkconvPostSoon(run);
  },
  message: function (text) {
    drinkconvState.run.messages.push(text);
  },
  failure: function (role, file, error, reason) {
    drinkconvState.run.failures.push({role: role, file: file, error: error, reason: reason});
  },
  warning: function (kind, record, recordsLeft) {
    drinkconvState.run.warnings.push({kind: kind, record: record, recordsLeft: recordsLeft});
  },
  converted: function (records) {
    drinkconvState.run.converted = records;
  },
};

function drinkconvPostSoon(run) {
  if (run.quiet) {
    return;
  }
  var now = performance.now();
  if (now - drinkconvState.lastPost >= drinkconvPostInterval) {
    drinkconvPostProgress(run);
    drinkconvState.lastPost = now;
  }
}

function drinkconvPostProgress(run) {
  if (run.console !== '') {
    postMessage({id: run.id, type: 'console', text: run.console});
    run.console = '';
  }
  postMessage({id: run.id, type: 'progress', bytesRead: run.bytesRead});
}

// Leaves the run's directory as an empty one, so that one run's files can
// never show in the next and no memory is held between runs.
function drinkconvClear() {
  Object.values(drinkconvState.names).forEach(function (name) {
    if (FS.analyzePath(name).exists) {
      FS.unlink(name);
    }
  });
}

// The page reads the chosen files itself and hands over their bytes: a
// worker started from a Blob on a page opened from disk may not be allowed
// to read them. A file the page could not read (moved away since, or
// refused by the browser) comes without bytes; it is there but unreadable,
// and the program says so.
function drinkconvPlace(name, file) {
  if (!file) {
    return;
  }
  if (!file.bytes) {
    FS.writeFile(name, new Uint8Array(0));
    FS.chmod(name, 0);
    return;
  }
  // The file system keeps the array itself instead of a copy.
  FS.writeFile(name, new Uint8Array(file.bytes), {canOwn: true});
}

// The program's names are ASCII: a byte each, and a NUL after them.
function drinkconvWithName(name, use) {
  var pointer = Module._malloc(name.length + 1);
  try {
    for (var i = 0; i < name.length; ++i) {
      HEAPU8[pointer + i] = name.charCodeAt(i);
    }
    HEAPU8[pointer + name.length] = 0;
    return use(pointer);
  } finally {
    Module._free(pointer);
  }
}

// The report is the program run without arguments; an export is the same
// run asked for another format and a code page, and CSV for the delimiter
// of its fields too ('' leaves the program's default). The program knows
// an export by the name it gave its file.
function drinkconvRunProgram(format, codePage, delimiter) {
  if (format === 'report') {
    return Module._drinkconv_run();
  }
  return drinkconvWithName(drinkconvState.names[format], function (outputName) {
    return drinkconvWithName(codePage, function (codePageName) {
      return drinkconvWithName(delimiter || '', function (delimiterName) {
        return Module._drinkconv_export(outputName, codePageName, delimiterName);
      });
    });
  });
}

function drinkconvRun(request) {
  var run = {id: request.id, console: '', bytesRead: 0, converted: 0, failures: [], warnings: [], messages: []};
  drinkconvState.run = run;
  drinkconvClear();
  drinkconvPlace(drinkconvState.names.drinks1, request.drinks1);
  drinkconvPlace(drinkconvState.names.drinks2, request.drinks2);
  var status = drinkconvRunProgram(request.format, request.codePage, request.delimiter);
  drinkconvPostProgress(run);
  var file = status === 0 ? drinkconvOutput(drinkconvState.names[request.format]) : null;
  drinkconvClear();
  drinkconvState.run = null;
  postMessage({
    id: run.id, type: 'done', status: status, converted: run.converted,
    failures: run.failures, warnings: run.warnings, messages: run.messages, file: file,
  });
}

// The file the run wrote as a Blob, made straight from the file system's
// own array: the one copy a report of a large database needs, and one the
// browser may keep out of the page's memory.
function drinkconvOutput(name) {
  var node = FS.lookupPath(name).node;
  var contents = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
  return new Blob([contents], {type: 'application/octet-stream'});
}

// The text of `bytes` in the code page the page names, by the program's
// tables: what the exports would hold for the same bytes.
function drinkconvDecode(request) {
  var bytes = new Uint8Array(request.bytes);
  var capacity = Module._drinkconv_utf8_capacity(bytes.length);
  var input = Module._malloc(Math.max(bytes.length, 1));
  var output = Module._malloc(Math.max(capacity, 1));
  try {
    HEAPU8.set(bytes, input);
    var length = drinkconvWithName(request.codePage, function (codePage) {
      return Module._drinkconv_decode(codePage, input, bytes.length, output);
    });
    if (length < 0) {
      throw new Error('no code page ' + request.codePage);
    }
    // A copy: the memory may grow, and move, with the next run.
    var text = new TextDecoder('utf-8', {fatal: true}).decode(HEAPU8.slice(output, output + length));
    postMessage({id: request.id, type: 'decoded', text: text});
  } finally {
    Module._free(input);
    Module._free(output);
  }
}

// The drinks for the page's view: the program's JSON export of the files
// given, in the code page named. Its console and messages are those of the
// run the page has shown already, so they stay here; the page reads the
// file the program wrote, or its failures.
function drinkconvDrinks(request) {
  var run = {id: request.id, quiet: true, console: '', bytesRead: 0, converted: 0, failures: [], warnings: [],
             messages: []};
  drinkconvState.run = run;
  drinkconvClear();
  drinkconvPlace(drinkconvState.names.drinks1, request.drinks1);
  drinkconvPlace(drinkconvState.names.drinks2, request.drinks2);
  var status = drinkconvRunProgram('json', request.codePage, '');
  var file = status === 0 ? drinkconvOutput(drinkconvState.names.json) : null;
  drinkconvClear();
  drinkconvState.run = null;
  postMessage({id: run.id, type: 'drinks', status: status, failures: run.failures, file: file});
}

function drinkconvAnswer(request) {
  if (request.type === 'decode') {
    drinkconvDecode(request);
  } else if (request.type === 'drinks') {
    drinkconvDrinks(request);
  } else {
    drinkconvRun(request);
  }
}

// Only a fault of the page itself lands here (the browser refusing the
// memory, say); the program's own failures are messages and a status.
function drinkconvAnswerGuarded(request) {
  try {
    drinkconvAnswer(request);
  } catch (error) {
    drinkconvState.run = null;
    var fault = {decode: 'decode-fault', drinks: 'drinks-fault'}[request.type] || 'fault';
    postMessage({id: request.id, type: fault, text: String(error)});
  }
}

Module.onRuntimeInitialized = function () {
  drinkconvState.names = drinkconvFileNames();
  FS.mkdir('/convert');
  FS.chdir('/convert');
  postMessage({type: 'ready', names: drinkconvState.names});
  var waiting = drinkconvState.queue;
  drinkconvState.queue = null;
  waiting.forEach(drinkconvAnswerGuarded);
};

onmessage = function (event) {
  if (drinkconvState.queue) {
    drinkconvState.queue.push(event.data);
  } else {
    drinkconvAnswerGuarded(event.data);
  }
};
