// Linked into the web build's test programs (--pre-js): a wasm program under
// node sees emscripten's few default variables alone, so node's environment,
// which CTest sets for each test, is given to it before main, as a native
// program has its own.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() { Object.assign(ENV, process.env); });
