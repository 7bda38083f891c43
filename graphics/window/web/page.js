// What a page that runs a program on the kit does (the car animation's
// index.html, and the page graphics_web_program makes for each example).
// The page names its program and the files it reads by default on its body:
//   <body data-program="animation" data-files="PGS_img01.jpg carro.bmp carroM.bmp">
// with the program's module (animation.js: createGraphicsProgram) loaded
// before this script. Its elements, by id: "screen", the canvas; "close",
// the Close button; "status", where the end is said; "output", the
// program's output; and, where the page has them, "pictures", a file input
// for the user's own files, and "files", where the files taken are named.
//
// The page:
//   - starts the program once it has loaded, in a fresh module instance at
//     every start, the default files fetched beside the page (a file that is
//     not there is left out: the program finds none, as it would on disk) and
//     written into the program's working folder before main starts;
//   - takes the settings from the address's query string: each
//     GRAPHICS_NAME=value pair becomes the environment variable GRAPHICS_NAME
//     of the program, as the kit reads its settings (a name it does not know
//     is refused by the kit, in one line); any other pair is ignored, and
//     nothing of the address is run;
//   - takes the user's files, through the file input or dropped onto the
//     page, by their names: a file named as one of the program's replaces it,
//     any other is named as not used; then starts the program again;
//   - says when the program ended and with which status, in "status" ("The
//     program ended with status N.") and as document.body.dataset.status;
//   - window.graphicsStart() starts (or starts again) the program with the
//     files it has; window.graphicsModule is the running instance.
(function() {
  'use strict';
  var body = document.body;
  var program = body.dataset.program;
  var names = (body.dataset.files || '').split(/\s+/).filter(Boolean);
  var canvas = document.getElementById('screen');
  var statusLine = document.getElementById('status');
  var output = document.getElementById('output');
  var filesLine = document.getElementById('files');
  var picker = document.getElementById('pictures');
  var closeButton = document.getElementById('close');

  // The files the program reads, by name: the default ones once fetched,
  // replaced by the user's.
  var defaults = Promise.all(names.map(function(name) {
    return fetch(name).then(function(response) {
      if (!response.ok) return null;
      return response.arrayBuffer().then(function(bytes) { return [name, new Uint8Array(bytes)]; });
    }).catch(function() { return null; });
  })).then(function(found) {
    var files = {};
    found.forEach(function(entry) { if (entry) files[entry[0]] = entry[1]; });
    return files;
  });
  var own = {};

  // GRAPHICS_ settings from the query string, as strings.
  function settings() {
    var environment = {};
    new URLSearchParams(window.location.search).forEach(function(value, name) {
      if (/^GRAPHICS_[A-Z0-9_]+$/.test(name)) environment[name] = value;
    });
    return environment;
  }

  function say(text) {
    if (statusLine) statusLine.textContent = text;
  }

  function print(line) {
    if (!output) return;
    output.textContent += line + '\n';
  }

  var instance = null;
  var running = false;

  function ended(status) {
    running = false;
    say('The program ended with status ' + status + '.');
    body.dataset.status = String(status);
  }

  function start() {
    if (instance) instance.graphicsStop();
    instance = null;
    running = true;
    delete body.dataset.status;
    say('The program is starting.');
    if (output) output.textContent = '';
    var environment = settings();
    var module = {
      canvas: canvas,
      print: function(line) { if (instance === module) print(line); },
      printErr: function(line) { if (instance === module) print(line); },
      onExit: function(status) { if (instance === module) ended(status); },
      onAbort: function(what) {
        if (instance !== module) return;
        running = false;
        say('The program stopped: ' + what);
        body.dataset.status = 'aborted';
      },
      preRun: [function(m) {
        Object.keys(environment).forEach(function(name) { m.ENV[name] = environment[name]; });
        m.addRunDependency('graphics-files');
        defaults.then(function(files) {
          if (instance !== module) return;  // started again meanwhile: this one never runs
          Object.keys(files).forEach(function(name) {
            m.FS.writeFile(name, own[name] || files[name]);
          });
          Object.keys(own).forEach(function(name) {
            if (!files[name]) m.FS.writeFile(name, own[name]);
          });
          say('The program is running.');
          m.removeRunDependency('graphics-files');
        });
      }],
    };
    // The program's keys go to the page, not to a control that had them.
    if (document.activeElement && document.activeElement !== body) document.activeElement.blur();
    // The factory makes the instance of the object it is given.
    instance = module;
    createGraphicsProgram(module).catch(function() {});
    window.graphicsModule = module;
  }

  // The user's files by their names; then the program starts again with them.
  function take(fileList) {
    var files = Array.prototype.slice.call(fileList || []);
    if (!files.length) return;
    var taken = [];
    var left = [];
    Promise.all(files.map(function(file) {
      if (names.indexOf(file.name) < 0) {
        left.push(file.name);
        return null;
      }
      taken.push(file.name);
      return file.arrayBuffer().then(function(bytes) { own[file.name] = new Uint8Array(bytes); });
    })).then(function() {
      if (filesLine) {
        filesLine.textContent = (taken.length ? 'Using your ' + taken.join(', ') + '.' : 'None of your files was used.') +
          (left.length ? ' Not used (not one of ' + names.join(', ') + '): ' + left.join(', ') + '.' : '');
      }
      if (taken.length) start();
    });
  }

  if (closeButton) {
    closeButton.addEventListener('click', function() {
      if (instance && running) instance.graphicsClose();
    });
  }
  if (picker) {
    picker.addEventListener('change', function() {
      take(picker.files);
      picker.value = '';
    });
  }
  document.addEventListener('dragover', function(event) { event.preventDefault(); });
  document.addEventListener('drop', function(event) {
    event.preventDefault();
    if (event.dataTransfer) take(event.dataTransfer.files);
  });

  window.graphicsStart = start;
  start();
})();
