// The end of a program on the kit in a web page (--post-js of the programs
// graphics_web_program builds): the module's graphicsClose and graphicsStop
// (web_window.js), and the status main returns.
//
// Under Asyncify in emscripten 3.1.6, a main that paused returns to the
// wound-up stack rather than to the code that called it, which then ends the
// runtime with status 0 once the browser's callback is over: main's own
// status would never arrive. So main is called through a wrapper here: where
// it paused, its return value is taken the moment the stack ends (the hook
// Asyncify offers for an exported function whose call paused, which ccall's
// async calls use too) and the program exits with it, as a native program
// does: its exit handlers run, its output is flushed, and the module's onExit
// hears the status. A program that calls exit itself, or whose window is
// closed, exits there as usual.
Module['graphicsClose'] = function() {
  GraphicsWeb.close();
};
Module['graphicsStop'] = function() {
  GraphicsWeb.stop();
};

(function() {
  var main = Module['_main'];
  if (!main) return;
  Module['_main'] = function(argc, argv) {
    var status = main(argc, argv);
    if (Asyncify.currData) {
      Asyncify.asyncPromiseHandlers = {
        resolve: function(status) {
          exit(status);
        },
        reject: function(error) {
          throw error;
        },
      };
    }
    return status;
  };
})();
