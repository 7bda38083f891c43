// What the page does for the web window (web_window.cpp): a JavaScript
// library of emscripten's (--js-library), linked into every program on the
// kit built for the web. Its state is one object per module instance, so
// that a page can start a program again in a fresh instance and stop the old
// one (graphicsStop): a stopped instance never wakes from its pause and
// hears no more keys.
//
// Keys come from the page's keydown events; text an input method composes
// comes from a text field of the window's own, which holds the keyboard
// focus while the program runs (browsers send compositions only to a field
// that can be edited): see makeField.
//
// The page's side of it:
//   - the canvas: the module's `canvas`, or the element with the id "screen";
//   - Module.graphicsClose(): the window's close (the page's Close button);
//   - Module.graphicsStop(): the instance is dropped, without ending;
//   - window.graphicsOnShow(frame, canvas), where the page defines it as a
//     function: called right after each show has put its pixels on the canvas,
//     frame counting the shows from 0 (the black page initwindow shows). Keys
//     dispatched from inside it as keydown events on the document reach the
//     kit's queue before its next pump, so a key script counted in frames
//     types where GRAPHICS_HEADLESS_KEYS does.
mergeInto(LibraryManager.library, {
  $GraphicsWeb: {
    canvas: null,
    context: null,
    image: null, // an ImageData over the copy of the screen in the module's memory
    imageBuffer: null,
    imagePointer: 0,
    frame: -1,
    events: [], // [bits, text] of each keydown or composed character not yet taken
    field: null, // the text field that takes the page's keys and text (makeField)
    composing: false, // an input method's composition is on in the field
    closed: false,
    stopped: false,
    timer: null,
    wake: null, // ends the pause at once, while one lasts
    listening: false,

    // The bits of an event, as web_window.cpp reads them.
    KEY: 1, TEXT: 2, CTRL: 4, ALT: 8, NUMPAD: 16, COMPOSING: 32,
    // At most as many events as the kit's key queue holds codes.
    CAPACITY: 65536,

    // Keys typed into the page's own controls (its file input, its buttons)
    // are theirs; the window's field is not one of them.
    isControl: function(target) {
      return !!target && target !== GraphicsWeb.field && /^(INPUT|TEXTAREA|SELECT|BUTTON)$/.test(target.tagName || '');
    },

    // The window's text field: one transparent pixel at the canvas's top left
    // corner (where an input method shows what it composes), in the page's
    // flow just before the canvas, taking no room and no clicks, hidden from
    // assistive technology, with no completion, correction or spelling of the
    // browser's. It holds nothing: what is put into it is taken and cleared.
    makeField: function(canvas) {
      var field = document.createElement('textarea');
      field.setAttribute('aria-hidden', 'true');
      field.setAttribute('autocomplete', 'off');
      field.setAttribute('autocorrect', 'off');
      field.setAttribute('autocapitalize', 'off');
      field.setAttribute('spellcheck', 'false');
      field.tabIndex = -1;
      field.style.cssText = 'position:absolute;width:1px;height:1px;margin:0;padding:0;border:0;opacity:0;' +
                            'overflow:hidden;resize:none;outline:none;caret-color:transparent;pointer-events:none';
      if (canvas.parentNode) canvas.parentNode.insertBefore(field, canvas);
      else document.body.appendChild(field);
      return field;
    },

    // The keyboard focus to the field: at the start, and whenever the canvas
    // is clicked or gets the focus.
    focusField: function() {
      var field = GraphicsWeb.field;
      if (field && document.activeElement !== field) field.focus({preventScroll: true});
    },

    // Whether the instance no longer hears the page; it then stops listening.
    deaf: function() {
      if (!GraphicsWeb.stopped && !ABORT && !runtimeExited) return false;
      GraphicsWeb.stopListening();
      return true;
    },

    push: function(bits, text) {
      if (GraphicsWeb.events.length < GraphicsWeb.CAPACITY) GraphicsWeb.events.push([bits, text]);
      if (GraphicsWeb.wake) GraphicsWeb.wake();
    },

    onKeyDown: function(event) {
      var G = GraphicsWeb;
      if (G.deaf() || G.isControl(event.target)) return;
      var composing = G.composing || event.isComposing || event.keyCode === 229;
      G.push(G.KEY | (event.ctrlKey ? G.CTRL : 0) | (event.altKey ? G.ALT : 0) |
             (event.location === 3 ? G.NUMPAD : 0) | (composing ? G.COMPOSING : 0), String(event.key));
      // A key the input method takes is the browser's to compose with.
      if (composing || event.key === 'Dead') return;
      // Any other key is the program's: Esc, Tab, the arrows and the F keys
      // do nothing of the browser's, and a character typed is not typed into
      // the field as well (it would come again as its text). With Ctrl or
      // Meta held the browser keeps its own shortcuts; Ctrl with Alt, which
      // is AltGr on some systems, types.
      if (!event.ctrlKey && !event.metaKey || event.ctrlKey && event.altKey) event.preventDefault();
    },

    // Each character of text as composed text.
    pushText: function(text) {
      Array.from(text || '').forEach(function(character) { GraphicsWeb.push(GraphicsWeb.TEXT, character); });
    },

    onCompositionStart: function() {
      if (!GraphicsWeb.deaf()) GraphicsWeb.composing = true;
    },

    // A composition's end gives its text, once.
    onCompositionEnd: function(event) {
      var G = GraphicsWeb;
      if (G.deaf()) return;
      G.composing = false;
      G.pushText(event.data);
      G.field.value = '';
    },

    // Text put into the field with no key that gave it (the keys that type
    // are kept from the field): an on-screen keyboard's, an input method's
    // that commits without a composition. A composition's text is its end's;
    // anything else (a paste, an undo) is dropped.
    onInput: function(event) {
      var G = GraphicsWeb;
      if (G.deaf() || G.composing || event.isComposing) return;
      if (event.inputType === 'insertText') G.pushText(event.data);
      G.field.value = '';
    },

    listen: function() {
      var G = GraphicsWeb;
      if (G.listening || typeof document == 'undefined') return;
      G.listening = true;
      document.addEventListener('keydown', G.onKeyDown);
      G.field = G.makeField(G.canvas);
      G.field.addEventListener('compositionstart', G.onCompositionStart);
      G.field.addEventListener('compositionend', G.onCompositionEnd);
      G.field.addEventListener('input', G.onInput);
      G.canvas.addEventListener('focus', G.focusField);
      G.canvas.addEventListener('click', G.focusField);
      // The program's end takes the field away.
      addOnExit(G.stopListening);
      G.focusField();
    },

    stopListening: function() {
      var G = GraphicsWeb;
      if (!G.listening) return;
      G.listening = false;
      G.composing = false;
      document.removeEventListener('keydown', G.onKeyDown);
      G.canvas.removeEventListener('focus', G.focusField);
      G.canvas.removeEventListener('click', G.focusField);
      if (G.field.parentNode) G.field.parentNode.removeChild(G.field);
      G.field = null;
    },

    close: function() {
      GraphicsWeb.closed = true;
      if (GraphicsWeb.wake) GraphicsWeb.wake();
    },

    stop: function() {
      GraphicsWeb.stopped = true;
      GraphicsWeb.stopListening();
      if (GraphicsWeb.timer !== null) clearTimeout(GraphicsWeb.timer);
      GraphicsWeb.timer = null;
      GraphicsWeb.wake = null;
    },
  },

  graphics_web_open__deps: ['$GraphicsWeb'],
  graphics_web_open: function(width, height, title) {
    var G = GraphicsWeb;
    if (typeof document == 'undefined') return 0;
    var canvas = Module['canvas'] || document.getElementById('screen');
    var context = canvas && canvas.getContext ? canvas.getContext('2d', {alpha: false}) : null;
    if (!context) return 0;
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    document.title = UTF8ToString(title);
    G.canvas = canvas;
    G.context = context;
    G.listen();
    return 1;
  },

  graphics_web_present__deps: ['$GraphicsWeb'],
  graphics_web_present: function(pixels, width, height, x, y, w, h) {
    var G = GraphicsWeb;
    if (G.stopped || !G.context) return;
    if (w > 0 && h > 0) {
      // Memory that grew is a new buffer: the view is made again.
      if (!G.image || G.imageBuffer !== HEAPU8.buffer || G.imagePointer !== pixels) {
        G.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
        G.imageBuffer = HEAPU8.buffer;
        G.imagePointer = pixels;
      }
      G.context.putImageData(G.image, 0, 0, x, y, w, h);
    }
    var frame = ++G.frame;
    var hook = typeof window != 'undefined' ? window['graphicsOnShow'] : undefined;
    if (typeof hook == 'function') {
      try {
        hook(frame, G.canvas);
      } catch (e) {
        err('graphicsOnShow: ' + e);
      }
    }
  },

  graphics_web_next_event__deps: ['$GraphicsWeb'],
  graphics_web_next_event: function(text, size) {
    var event = GraphicsWeb.events.shift();
    if (!event) return 0;
    stringToUTF8(event[1], text, size);
    return event[0];
  },

  graphics_web_closed__deps: ['$GraphicsWeb'],
  graphics_web_closed: function() {
    var closed = GraphicsWeb.closed;
    GraphicsWeb.closed = false;
    return closed ? 1 : 0;
  },

  // A pause: the wasm stack is unwound, the browser runs, and a timer winds
  // it up again; a key or a close wakes it early. A turn of no time is a
  // timer's too, which the browser may stretch to 4 ms: a message would come
  // back sooner, but ahead of the page's own timers, which would then hardly
  // run while a long picture decodes. A stopped instance is never woken.
  graphics_web_sleep__deps: ['$GraphicsWeb', '$callUserCallback',
#if ASYNCIFY
    '$Asyncify',
#endif
  ],
  graphics_web_sleep: function(ms) {
#if ASYNCIFY
    var G = GraphicsWeb;
    Asyncify.handleSleep(function(wakeUp) {
      if (G.stopped) return;
      var done = false;
      function wake() {
        if (done) return;
        done = true;
        if (G.timer !== null) clearTimeout(G.timer);
        G.timer = null;
        G.wake = null;
        if (!G.stopped) callUserCallback(wakeUp);
      }
      G.wake = wake;
      G.timer = setTimeout(wake, ms);
    });
#else
    abort('the web window pauses through Asyncify: link the program with -sASYNCIFY');
#endif
  },
});
