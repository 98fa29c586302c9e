// SPDX-License-Identifier: MIT
// The page's half of the worker's protocol (web/worker.js): the Converter
// runs the program in a worker, one promise per run, and knows nothing of
// the page that asks. Put into the page, before its script, when it is built.

'use strict';

// Why a run, or a decoding, ended without the program's answer: 'stopped'
// (cancelled, or dropped with the worker another one's fault ended),
// 'silent' (the worker stopped answering), 'fault' (the worker failed, for
// a reason the message gives), 'unstarted' (it never started), 'unkept'
// (the browser did not keep the file the program wrote) or 'unwritten'
// (the file the run streamed to refused a write, for the reason given).
class RunEnded extends Error {
  constructor(why, text) {
    super(text || why);
    this.why = why;
  }
}

// One decoding the worker owes: how its promise settles. It goes to the
// worker at once, and is owed no slice.
class DecodeJob {
  constructor(resolve, reject) {
    this.resolve = resolve;
    this.reject = reject;
    this.posted = true;
    this.finishing = false;
    this.owed = 0;
  }
}

// One run the worker owes, and what the page holds of it meanwhile.
class RunJob {
  constructor({files, onConsole, onProgress, sink, headSize, resolve, reject}) {
    this.files = files;
    this.onConsole = onConsole;
    this.onProgress = onProgress;
    this.resolve = resolve;
    this.reject = reject;
    // It goes to the worker once the first slices of its inputs are read,
    // and is owed, once the worker is done, until its file is whole.
    this.posted = false;
    this.finishing = false;
    // The slices the worker asked for and has not been given, and the
    // reading of each input, chained so that its slices go in the order asked.
    this.owed = 0;
    this.reading = {drinks1: Promise.resolve(), drinks2: Promise.resolve()};
    // The first bytes of its file, and the size of it so far.
    this.head = new Uint8Array(headSize);
    this.headLength = 0;
    this.size = 0;
    // Without a sink: the Blobs of its file so far, whether the browser
    // kept each, and the pieces of the next.
    this.parts = [];
    this.kept = [];
    this.batch = [];
    this.batchLength = 0;
    // With one: the writes, chained in order, the bytes not yet written,
    // and the slices held back until there is room.
    this.sink = sink;
    this.written = Promise.resolve();
    this.pending = 0;
    this.waitingForRoom = [];
  }
}

// The program, run in a worker: one promise per run, whose outcome is the
// program's answer and the file it wrote, so that nothing outside knows of
// the worker, the slices of the inputs it asks for, the pieces of the file
// it hands back, or the watchdog that notices when it has gone. The first
// worker's `ready` gives the names of the program's files, formats, code
// pages and delimiters: `formats` in the order of the program's table, the
// report first, then `delimitedFormat` (the one the delimiter is for),
// `listedFormat` (the one the drinks view reads), `layout` (what the view
// checks that format's files against: {format, codePositions}, the name
// the JSON gives its format and the codes in a whole run) and `autoCodePage` (the
// name that has the program choose the code page from the text). A run
// given a sink (a file's writable stream) writes its file there as it
// comes, in order, instead of gathering it in a Blob.
class Converter {
  // The file a run writes comes in pieces; they are gathered into one Blob
  // this many bytes at a time. Each Blob costs the browser a round of its
  // own, which slows its reading of the inputs meanwhile, so a few large
  // ones cost less than many small ones; but WebKit copies a Blob's bytes
  // in the task that makes it, and one of 64 MiB held the page for up to
  // 240 ms.
  static pieceBatch = 16 * 1024 * 1024;
  // While this much of what a run wrote is still on its way into its sink,
  // the slices of its inputs are held back, and so the program waits: a
  // disk slower than the program never has the page hold the file.
  static writesAhead = 64 * 1024 * 1024;
  // How much of each input goes with a run; the worker asks for the rest a
  // slice at a time, as the program reads on.
  static firstSliceSize = 4 * 1024 * 1024;
  // A worker gives news many times a second while it works. One that has
  // said nothing for this long, while the page owes it no slice, has been
  // ended, by the browser (for want of memory, say) if not by the page.
  static silenceLimit = 10000;
  // Chromium keeps Blobs to 500 MiB in memory and none on disk until it
  // has sized its storage, which it does once its start-up has settled or,
  // at once, for a Blob made from a stream. A file gathered before then is
  // refused a part at a time, while its Blob still gives its whole size and
  // its download ends at 0 bytes; so a Blob is made from a stream before
  // the first run.
  static #storageSized = null;

  #url;
  #worker = null;
  // What the worker owes, by job number: a RunJob or a DecodeJob.
  #jobs = new Map();
  #lastJob = 0;
  // When the worker was last heard from.
  #heardAt = 0;
  #started;

  // The first bytes of a run's file it keeps aside, for the page to show.
  #headSize;

  // `workerSource` is the worker script's text; `headSize` the size of the
  // head each run's answer gives.
  constructor(workerSource, {headSize}) {
    this.#headSize = headSize;
    this.#url = URL.createObjectURL(new Blob([workerSource], {type: 'text/javascript'}));
    this.ready = new Promise((resolve, reject) => { this.#started = {resolve, reject}; });
    this.#start();
    setInterval(() => this.#checkSilence(), 1000);
  }

  // Runs the program as `--format=format --code-page=codePage
  // --delimiter=delimiter` would ('' leaves the program's default) on
  // `files` ({drinks1, drinks2}). Resolves with the program's answer (status,
  // converted, failures, warnings, messages, the code page it decoded from,
  // which 'auto' chooses) and, for a status of 0, `file`: its `size`, its
  // first bytes as `head` and the Blob it wrote, or null where it went to
  // `sink`, which is then closed. Rejects with RunEnded, having aborted the
  // sink: what the run wrote there is dropped.
  // Without onConsole the run is quiet: its console stays in the worker.
  run({format, codePage = '', delimiter = ''}, files, {onConsole = null, onProgress = null, sink = null} = {}) {
    return new Promise((resolve, reject) => {
      const fail = ended => {
        Converter.#abort(sink);
        reject(ended);
      };
      const job = this.#add(new RunJob({files, onConsole, onProgress, sink, headSize: this.#headSize, resolve,
                                        reject: fail}));
      const run = this.#jobs.get(job);
      Promise.all([Converter.#firstSlice(files.drinks1), Converter.#firstSlice(files.drinks2),
                   sink ? null : Converter.#sizeStorage()])
        .then(([drinks1, drinks2]) => {
          if (this.#jobs.get(job) !== run) {
            return;
          }
          run.posted = true;
          this.#hear();
          const moved = [drinks1, drinks2].filter(file => file.bytes).map(file => file.bytes);
          this.#worker.postMessage({type: 'run', job, format, codePage, delimiter, quiet: !onConsole, drinks1, drinks2},
                                   moved);
        });
    });
  }

  // The text of `bytes` in the code page the program names `codePage`, by
  // its own tables.
  decode(bytes, codePage) {
    return new Promise((resolve, reject) => {
      const job = this.#add(new DecodeJob(resolve, reject));
      const buffer = bytes.slice().buffer;
      this.#hear();
      this.#worker.postMessage({type: 'decode', job, bytes: buffer, codePage}, [buffer]);
    });
  }

  // Ending the worker is the one way to stop the program mid-run: every
  // run and decoding owed ends as 'stopped', and a fresh worker takes the
  // next.
  cancel() {
    this.#restart('stopped');
  }

  #add(job) {
    this.#lastJob += 1;
    this.#jobs.set(this.#lastJob, job);
    return this.#lastJob;
  }

  #start() {
    this.#worker = new Worker(this.#url);
    this.#worker.onmessage = event => this.#answer(event.data);
    this.#worker.onerror = event => {
      event.preventDefault();
      this.#endAll(new RunEnded('unstarted', event.message));
    };
  }

  // A worker that is ended owes nothing more, and gives nothing more.
  #restart(why, text) {
    this.#worker.terminate();
    this.#endAll(new RunEnded(why, text));
    this.#start();
  }

  #endAll(ended) {
    const owed = Array.from(this.#jobs.values());
    this.#jobs.clear();
    this.#started.reject(ended);
    for (const job of owed) {
      job.reject(ended);
    }
  }

  #hear() {
    this.#heardAt = performance.now();
  }

  // Ends the worker that no longer answers, and everything it owed.
  #checkSilence() {
    const owed = Array.from(this.#jobs.values()).filter(job => job.posted && !job.finishing);
    if (owed.length === 0 || owed.some(job => job.owed > 0) || performance.now() - this.#heardAt < Converter.silenceLimit) {
      return;
    }
    this.#restart('silent');
  }

  #answer(data) {
    this.#hear();
    if (data.type === 'ready') {
      const {type, ...named} = data;
      this.#started.resolve(named);
      return;
    }
    const job = this.#jobs.get(data.job);
    if (!job) {
      return;
    }
    if (data.type === 'read') {
      this.#readSlice(job, data);
    } else if (data.type === 'piece') {
      this.#takePiece(data.job, job, new Uint8Array(data.bytes));
    } else if (data.type === 'console') {
      if (job.onConsole) {
        job.onConsole(data.text);
      }
    } else if (data.type === 'progress') {
      if (job.onProgress) {
        job.onProgress(data.bytesRead);
      }
    } else if (data.type === 'decoded') {
      this.#jobs.delete(data.job);
      job.resolve(data.text);
    } else if (data.type === 'decode-fault') {
      this.#jobs.delete(data.job);
      job.reject(new RunEnded('fault', data.text));
    } else if (data.type === 'done') {
      const {status, converted, failures, warnings, messages, memory, codePage} = data;
      const answer = {status, converted, failures, warnings, messages, memory, codePage, file: null};
      if (status !== 0) {
        this.#jobs.delete(data.job);
        Converter.#abort(job.sink);
        job.resolve(answer);
        return;
      }
      // The worker has no more to say, but the run is owed until its file
      // is whole, which a sink may take long to make it: a Cancel still
      // ends it, and aborts what it wrote.
      job.finishing = true;
      const settle = then => value => {
        this.#jobs.delete(data.job);
        then(value);
      };
      Converter.#fileOf(job).then(settle(file => job.resolve({...answer, file})), settle(job.reject));
    } else if (data.type === 'fault') {
      // The worker cannot go on: what else it owed is dropped with it.
      this.#jobs.delete(data.job);
      job.reject(new RunEnded('fault', data.text));
      this.#restart('stopped');
    }
  }

  // Sizes the browser's storage once, before the first run whose file is
  // gathered in Blobs (see #storageSized).
  static #sizeStorage() {
    Converter.#storageSized ??= new Response(new Blob([new Uint8Array(1)]).stream()).blob().catch(() => null);
    return Converter.#storageSized;
  }

  // Whether the browser has kept `blob`'s bytes: one it refused still
  // gives its size, but cannot be read, and so cannot be saved.
  static #isKept(blob) {
    return blob.size === 0 ? Promise.resolve(true) : blob.slice(blob.size - 1).arrayBuffer().then(() => true, () => false);
  }

  // Each file is read here, in the page, and its bytes are moved to the
  // worker, not copied: some engines refuse a worker started from a Blob
  // the reading of a file chosen on a page opened from disk. Its first
  // slice goes with the run, and tells whether it can be read at all; a
  // small file goes whole. Only the whole file is refused once it has gone
  // away: a slice of it reads as empty.
  static #firstSlice(file) {
    const read = file.size <= Converter.firstSliceSize ? file : file.slice(0, Converter.firstSliceSize);
    return read.arrayBuffer().then(bytes => ({size: file.size, bytes}),
                                   error => ({size: file.size, bytes: null, gone: error.name === 'NotFoundError'}));
  }

  // The slice of an input the worker asks for, read while others are, but
  // handed over in the order asked, so that the program reads the file as
  // it lies; null where it cannot be read whole (the file changed or went
  // away since it was chosen), which the program reports, rather than
  // convert a file cut short. While the run's sink is behind, the slice
  // waits until it has caught up.
  #readSlice(run, data) {
    run.owed += 1;
    const worker = this.#worker;
    const file = run.files[data.role];
    const read = file.slice(data.offset, data.offset + data.length).arrayBuffer()
      .then(bytes => bytes.byteLength === data.length ? bytes : null, () => null);
    run.reading[data.role] = Promise.all([read, run.reading[data.role]])
      .then(([bytes]) => Converter.#room(run).then(() => bytes))
      .then(bytes => {
        run.owed -= 1;
        this.#hear();
        if (this.#jobs.get(data.job) === run) {
          worker.postMessage({type: 'slice', job: data.job, role: data.role, bytes}, bytes ? [bytes] : []);
        }
      });
  }

  // A piece of the file the program writes, as it writes it. Without a
  // sink, the pieces become Blobs a batch at a time, so that the browser
  // may keep them out of the page's memory; the file is the Blob of all of
  // them. Its beginning, which the page shows, is kept aside as it comes.
  #takePiece(job, run, bytes) {
    if (run.headLength < run.head.length) {
      const taken = bytes.subarray(0, run.head.length - run.headLength);
      run.head.set(taken, run.headLength);
      run.headLength += taken.length;
    }
    run.size += bytes.length;
    if (run.sink) {
      this.#write(job, run, bytes);
      return;
    }
    run.batch.push(bytes);
    run.batchLength += bytes.length;
    if (run.batchLength >= Converter.pieceBatch) {
      Converter.#endBatch(run);
    }
  }

  // Each piece is handed to the sink once the one before is written, so
  // the file is written in order whatever the sink; the first write that
  // fails ends the run, and the worker with it.
  #write(job, run, bytes) {
    run.pending += bytes.length;
    run.written = run.written.then(() => run.sink.write(bytes)).then(() => {
      run.pending -= bytes.length;
      if (run.pending <= Converter.writesAhead) {
        for (const goOn of run.waitingForRoom.splice(0)) {
          goOn();
        }
      }
    });
    run.written.catch(error => {
      if (this.#jobs.get(job) === run) {
        this.#jobs.delete(job);
        run.reject(new RunEnded('unwritten', Converter.#reasonOf(error)));
        this.#restart('stopped');
      }
    });
  }

  // Resolves once the run may have its next slice: at once, but while too
  // much of its file waits to be written.
  static #room(run) {
    if (run.pending <= Converter.writesAhead) {
      return Promise.resolve();
    }
    return new Promise(goOn => run.waitingForRoom.push(goOn));
  }

  static #reasonOf(error) {
    const text = error instanceof Error ? error.message || error.name : String(error);
    return text.replace(/\.$/, '');
  }

  // A sink that has failed refuses its abort too; either way it is done.
  static #abort(sink) {
    if (sink) {
      sink.abort().catch(() => {});
    }
  }

  static #endBatch(run) {
    const part = new Blob(run.batch);
    run.parts.push(part);
    run.kept.push(Converter.#isKept(part));
    run.batch = [];
    run.batchLength = 0;
  }

  // The file is offered only once every part of it is known to be kept: a
  // download that fails cannot be seen from the page. One written to a
  // sink is whole once the sink has closed.
  static async #fileOf(run) {
    const head = run.head.subarray(0, run.headLength);
    if (run.sink) {
      try {
        await run.written;
        await run.sink.close();
      } catch (error) {
        throw new RunEnded('unwritten', Converter.#reasonOf(error));
      }
      return {blob: null, size: run.size, head};
    }
    Converter.#endBatch(run);
    const blob = new Blob(run.parts, {type: 'application/octet-stream'});
    const kept = await Promise.all([...run.kept, Converter.#isKept(blob)]);
    if (kept.includes(false)) {
      throw new RunEnded('unkept');
    }
    return {blob, size: blob.size, head};
  }
}
