// SPDX-License-Identifier: MIT
// The worker half of the page, put in front of the compiled program. It
// runs the program on the files the page chose and hands back its console
// output, what happened (the records converted, each failure and warning
// as values, the program's own lines) and the exit status. The files never
// lie here whole: the program takes the inputs a slice at a time, asking
// the page for each as it reads on (a worker started from a Blob on a page
// opened from disk may not be allowed to read them itself), and what it
// writes goes to the page in pieces as it is written. Every run, of any
// format, is one request ("run") answered by one last word ("done", or
// "fault" if the worker itself failed); the page's drinks view asks for a
// quiet run, whose console stays here. One request is answered at a time;
// the next waits for it. The worker also decodes the bytes of the report
// the page shows with the program's own tables, and tells the page the
// names of the program's files, formats, code pages and delimiters, which
// only the program spells.

var drinkconvState = {run: null, lastPost: 0, queue: [], busy: true, names: null};

// The program's files by role ("drinks1", "drinks2", and each format's
// value), as the program names them.
function drinkconvFileNames() {
  var names = {};
  for (var which = 0; Module._drinkconv_file_role(which); ++which) {
    names[UTF8ToString(Module._drinkconv_file_role(which))] = UTF8ToString(Module._drinkconv_file_name(which));
  }
  return names;
}

// The names `entry(0)`, `entry(1)`, ... gives, up to its first null.
function drinkconvList(entry) {
  var list = [];
  for (var which = 0; entry(which); ++which) {
    list.push(UTF8ToString(entry(which)));
  }
  return list;
}

// A piece of the console or a progress count at most this often: a big
// database writes hundreds of thousands of dots.
var drinkconvPostInterval = 100;
// How much of an input the page reads at a time, at most, and how many
// such slices may be asked for ahead of what the program has read: the
// program reads on while the page reads the next, and no more than this
// of an input is ever on its way or held here. The slices start small and
// double, so that the program is soon at work on a large file.
var drinkconvSliceSize = 16 * 1024 * 1024;
var drinkconvSlicesAhead = 2;
var drinkconvFirstAsked = 1024 * 1024;
var drinkconvInputRoles = ['drinks1', 'drinks2'];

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
  // A copy, moved to the page at once: the memory it lies in is the
  // program's, and takes the next piece.
  output: function (pointer, length) {
    var run = drinkconvState.run;
    var bytes = HEAPU8.slice(pointer, pointer + length).buffer;
    postMessage({job: run.job, type: 'piece', bytes: bytes}, [bytes]);
  },
  input: function (which, pointer, capacity, wakeUp) {
    var input = drinkconvState.run.inputs[which];
    drinkconvAskAhead(drinkconvState.run, which);
    var given = drinkconvGive(input, pointer, capacity);
    if (given === null) {
      input.waiting = {pointer: pointer, capacity: capacity, wakeUp: wakeUp};
    } else {
      wakeUp(given);
    }
  },
  // The program reads the input again from its start, as it does to
  // choose the code page from the text: what is at hand of it is dropped,
  // and so are the slices still on their way, as they come (in the order
  // asked), and it is asked for anew.
  restart: function (which) {
    var input = drinkconvState.run.inputs[which];
    if (input.given === 0) {
      return;
    }
    input.dropping = input.inFlight;
    input.slices = [];
    input.used = 0;
    input.asked = 0;
    input.given = 0;
  },
  message: function (text) {
    drinkconvState.run.messages.push(text);
  },
  codePage: function (name) {
    drinkconvState.run.codePage = name;
  },
  failure: function (role, file, error, reason) {
    drinkconvState.run.failures.push({role: role, file: file, error: error, reason: reason});
  },
  warning: function (kind, record, text) {
    drinkconvState.run.warnings.push({kind: kind, record: record, text: text});
  },
  converted: function (records) {
    drinkconvState.run.converted = records;
  },
};

// What the page said of one input: its size, and the first slice of it,
// sent with the request; without that slice the file could not be read.
function drinkconvInput(file) {
  var input = {size: 0, asked: 0, given: 0, slices: [], used: 0, failed: false, waiting: null, inFlight: 0,
               dropping: 0};
  if (file && file.bytes) {
    input.size = file.size;
    input.asked = file.bytes.byteLength;
    input.slices.push(new Uint8Array(file.bytes));
  }
  return input;
}

// The asking goes by what the program has taken, not by what has come:
// a slice that has come waits among the worker's messages, unseen, until
// the program has read all before it and waits.
function drinkconvAskAhead(run, which) {
  var input = run.inputs[which];
  var ahead = drinkconvSlicesAhead * drinkconvSliceSize;
  while (!input.failed && input.asked < input.size && input.asked - input.given < ahead) {
    var length = Math.min(drinkconvSliceSize, Math.max(input.asked, drinkconvFirstAsked), input.size - input.asked);
    postMessage({job: run.job, type: 'read', role: drinkconvInputRoles[which], offset: input.asked,
                 length: length});
    input.asked += length;
    input.inFlight += 1;
  }
  var held = run.inputs.reduce(function (sum, each) { return sum + each.asked - each.given; }, 0);
  run.mostHeld = Math.max(run.mostHeld, held);
}

// Copies what the program may take of the slices at hand into its memory:
// how many bytes, 0 at the end of the file, -1 where the page could not
// read on, or null while the next slice is still on its way.
function drinkconvGive(input, pointer, capacity) {
  if (input.slices.length === 0) {
    if (input.failed) {
      return -1;
    }
    // Every slice comes whole or not at all, so all has come once all is given.
    return input.given >= input.size ? 0 : null;
  }
  var slice = input.slices[0];
  var given = Math.min(capacity, slice.length - input.used);
  HEAPU8.set(slice.subarray(input.used, input.used + given), pointer);
  input.used += given;
  input.given += given;
  if (input.used === slice.length) {
    input.slices.shift();
    input.used = 0;
  }
  return given;
}

// A slice the page has read, in the order asked; the program goes on at
// once if it was waiting for it.
function drinkconvArrived(data) {
  var run = drinkconvState.run;
  if (!run || data.job !== run.job) {
    return;
  }
  var which = drinkconvInputRoles.indexOf(data.role);
  var input = run.inputs[which];
  input.inFlight -= 1;
  if (input.dropping > 0) {
    input.dropping -= 1;
    return;
  }
  if (!data.bytes) {
    input.failed = true;
  } else {
    input.slices.push(new Uint8Array(data.bytes));
  }
  var waiting = input.waiting;
  if (!waiting) {
    return;
  }
  var given = drinkconvGive(input, waiting.pointer, waiting.capacity);
  if (given === null) {
    return;
  }
  input.waiting = null;
  drinkconvAskAhead(run, which);
  try {
    waiting.wakeUp(given);
  } catch (error) {
    drinkconvFault(run, error);
  }
}

function drinkconvPostSoon(run) {
  var now = performance.now();
  if (now - drinkconvState.lastPost >= drinkconvPostInterval) {
    drinkconvPostProgress(run);
    drinkconvState.lastPost = now;
  }
}

// A quiet run shows no console, but the page still hears that the worker
// is alive.
function drinkconvPostProgress(run) {
  if (run.console !== '' && !run.quiet) {
    postMessage({job: run.job, type: 'console', text: run.console});
  }
  run.console = '';
  postMessage({job: run.job, type: 'progress', bytesRead: run.bytesRead});
}

// The folder holds the two inputs under the names the program opens, but
// empty: the program finds them, and its checks meet real files, while
// their bytes come from the page. A file the page could not read (moved
// away since, or refused by the browser) is there but unreadable, and the
// program says so. Each run starts in an empty folder, so that one run's
// files never show in the next.
function drinkconvPlace(request) {
  drinkconvClear();
  drinkconvInputRoles.forEach(function (role) {
    var file = request[role];
    var name = drinkconvState.names[role];
    // A file that has gone since it was chosen is missing; one that may
    // not be read cannot be opened.
    if (file && !file.gone) {
      FS.writeFile(name, new Uint8Array(0));
      if (!file.bytes) {
        FS.chmod(name, 0);
      }
    }
  });
}

function drinkconvClear() {
  Object.values(drinkconvState.names).forEach(function (name) {
    if (FS.analyzePath(name).exists) {
      FS.unlink(name);
    }
  });
}

// The program run in the format the page names, as the command line takes
// it, with a code page and, for CSV, the delimiter of its fields ('' leaves
// the program's default of either: the report is the program run without
// arguments). The program may wait for the page in the middle, so the
// status comes as a promise.
function drinkconvRunProgram(request) {
  return Module.ccall('drinkconv_run', 'number', ['string', 'string', 'string'],
                      [request.format, request.codePage || '', request.delimiter || ''], {async: true});
}

// A run of the program for `request`, answered with "done" once it is over.
function drinkconvStart(request) {
  var run = {job: request.job, quiet: Boolean(request.quiet), console: '', bytesRead: 0, converted: 0, codePage: '',
             failures: [], warnings: [], messages: [], mostHeld: 0,
             inputs: [drinkconvInput(request.drinks1), drinkconvInput(request.drinks2)]};
  drinkconvState.run = run;
  drinkconvPlace(request);
  return drinkconvRunProgram(request).then(function (status) {
    drinkconvPostProgress(run);
    drinkconvClear();
    drinkconvState.run = null;
    postMessage({
      job: run.job, type: 'done', status: status, converted: run.converted,
      failures: run.failures, warnings: run.warnings, messages: run.messages, codePage: run.codePage,
      // What the run held at most: the program's memory, which never
      // shrinks, and the slices of the inputs asked for and not yet read.
      memory: {program: HEAPU8.length, slices: run.mostHeld},
    });
  });
}

// The text of `bytes` in the code page the page names, by the program's
// tables: what the exports would hold for the same bytes.
function drinkconvDecode(request) {
  var bytes = new Uint8Array(request.bytes);
  var capacity = Module._drinkconv_utf8_capacity(bytes.length);
  var input = Module._malloc(Math.max(bytes.length, 1));
  var output = Module._malloc(Math.max(capacity, 1));
  var codePage = Module._malloc(request.codePage.length + 1);
  try {
    HEAPU8.set(bytes, input);
    stringToUTF8(request.codePage, codePage, request.codePage.length + 1);
    var length = Module._drinkconv_decode(codePage, input, bytes.length, output);
    if (length < 0) {
      throw new Error('no code page ' + request.codePage);
    }
    // A copy: the memory may grow, and move, with the next run.
    var text = new TextDecoder('utf-8', {fatal: true}).decode(HEAPU8.slice(output, output + length));
    postMessage({job: request.job, type: 'decoded', text: text});
  } finally {
    Module._free(input);
    Module._free(output);
    Module._free(codePage);
  }
}

function drinkconvAnswer(request) {
  if (request.type === 'decode') {
    drinkconvDecode(request);
    return Promise.resolve();
  }
  return drinkconvStart(request);
}

// Only a fault of the page itself lands here (the browser refusing the
// memory, say); the program's own failures are messages and a status. The
// program cannot go on after one, nor the worker take another run: the
// page starts a new worker.
function drinkconvFault(run, error) {
  drinkconvState.run = null;
  drinkconvState.queue = [];
  postMessage({job: run.job, type: 'fault', text: String(error)});
}

function drinkconvNext() {
  if (drinkconvState.busy || drinkconvState.queue.length === 0) {
    return;
  }
  var request = drinkconvState.queue.shift();
  drinkconvState.busy = true;
  var answered;
  try {
    answered = drinkconvAnswer(request);
  } catch (error) {
    answered = Promise.reject(error);
  }
  answered.then(function () {
    drinkconvState.busy = false;
    drinkconvNext();
  }, function (error) {
    if (request.type === 'decode') {
      postMessage({job: request.job, type: 'decode-fault', text: String(error)});
      drinkconvState.busy = false;
      drinkconvNext();
    } else {
      drinkconvFault(request, error);
    }
  });
}

Module.onRuntimeInitialized = function () {
  drinkconvState.names = drinkconvFileNames();
  FS.mkdir('/convert');
  FS.chdir('/convert');
  var formats = drinkconvList(Module._drinkconv_file_role).filter(function (role) {
    return drinkconvInputRoles.indexOf(role) < 0;
  });
  postMessage({type: 'ready', names: drinkconvState.names, formats: formats,
               delimitedFormat: UTF8ToString(Module._drinkconv_delimited_format()),
               listedFormat: UTF8ToString(Module._drinkconv_listed_format()),
               layout: {format: UTF8ToString(Module._drinkconv_listed_format_name()),
                        codePositions: Module._drinkconv_code_positions()},
               autoCodePage: UTF8ToString(Module._drinkconv_auto_code_page()),
               codePages: drinkconvList(Module._drinkconv_code_page), delimiters: drinkconvList(Module._drinkconv_delimiter)});
  drinkconvState.busy = false;
  drinkconvNext();
};

onmessage = function (event) {
  if (event.data.type === 'slice') {
    drinkconvArrived(event.data);
  } else {
    drinkconvState.queue.push(event.data);
    drinkconvNext();
  }
};
