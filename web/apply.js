// The application in the browser: an 80x25 xterm.js screen joined to the
// program by the WebSocket connect.js opened to websockify, which carries
// the bytes to the program's port. websockify takes binary frames only, so
// keys go out as UTF-8 bytes in binary frames (xterm.js's attach addon would
// send text frames, which websockify answers by closing the connection).
'use strict';

(function () {
  const Columns = 80;
  const Rows = 25;
  const StartFontSize = 16;
  const SmallestFontSize = 6;
  const Margin = 8;  // CSS pixels around the screen

  // The sixteen colours of a VGA text screen, in the order of the ANSI
  // colour numbers (red is 1, blue 4; "yellow" is the VGA's brown).
  const VgaTheme = {
    foreground: '#aaaaaa', background: '#000000',
    cursor: '#aaaaaa', cursorAccent: '#000000',
    selectionBackground: '#5555ff80',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  const Lines = {
    connecting: 'Connecting\u2026',
    ended: 'The session has ended. Reload to start again.',
    failed: 'The application could not be reached. Reload to try again.',
  };

  const statusLine = document.getElementById('status');
  const place = document.getElementById('screen');

  function show(state) {
    document.body.dataset.state = state;
    statusLine.textContent = Lines[state] || '';
  }

  const terminal = new Terminal({
    cols: Columns,
    rows: Rows,
    scrollback: 0,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    fontSize: StartFontSize,
    fontWeightBold: 'normal',  // a VGA screen has bright colours, not bold letters
    drawBoldTextInBrightColors: true,
    lineHeight: 1,
    letterSpacing: 0,
    cursorStyle: 'underline',
    cursorBlink: true,
    theme: VgaTheme,
  });
  terminal.open(place);

  // The WebGL renderer draws block and half-block art without seams; the
  // default one draws with the page's own text and stays where WebGL is
  // missing or fails, or where the page is asked for it (?renderer=dom).
  function useWebgl() {
    if (new URLSearchParams(location.search).get('renderer') === 'dom') return 'dom';
    if (typeof WebglAddon === 'undefined') return 'dom';
    try {
      const webgl = new WebglAddon.WebglAddon();
      webgl.onContextLoss(() => {
        webgl.dispose();
        document.body.dataset.renderer = 'dom';
      });
      terminal.loadAddon(webgl);
      return 'webgl';
    } catch (error) {
      return 'dom';
    }
  }
  // WebGL is set up once the first screen is on the page, when its burst of
  // bytes has stopped for a moment: setting it up holds the page's thread
  // for a while (a long while in software GL), and meanwhile the visitor
  // sees the start screen from the default renderer.
  const FirstScreenQuietMs = 100;
  document.body.dataset.renderer = 'dom';
  let webglTimer = null;
  let webglAsked = false;
  function upgradeRenderer() {
    if (webglAsked) return;
    clearTimeout(webglTimer);
    webglTimer = setTimeout(() => {
      webglAsked = true;
      requestAnimationFrame(() => setTimeout(() => { document.body.dataset.renderer = useWebgl(); }, 0));
    }, FirstScreenQuietMs);
  }

  // The largest font (in half pixels) at which the 80x25 screen and the
  // status line fit the window.
  function fitToWindow() {
    const screen = terminal.element.querySelector('.xterm-screen');
    const width = window.innerWidth - 2 * Margin;
    const height = window.innerHeight - 3 * Margin - statusLine.offsetHeight;
    let size = terminal.options.fontSize;
    for (let tries = 0; tries < 8 && screen.offsetWidth > 0 && screen.offsetHeight > 0; tries++) {
      const scale = Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
      let next = Math.max(SmallestFontSize, Math.floor(size * scale * 2) / 2);
      if (next === size && scale < 1 && size > SmallestFontSize) next = size - 0.5;
      if (next === size) break;
      size = next;
      terminal.options.fontSize = size;
    }
  }
  fitToWindow();
  window.addEventListener('resize', fitToWindow);
  terminal.focus();

  // The socket connect.js opened; what came before the terminal was there
  // is written first.
  const connection = window.yoxConnection;
  const socket = connection.socket;
  const encoder = new TextEncoder();
  let received = connection.early.length > 0;

  function send(bytes) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(bytes);
  }

  // A connection that closes before the program said anything never reached
  // it (websockify up, the program's port not); otherwise the session is over.
  function closed() {
    terminal.options.disableStdin = true;
    terminal.options.cursorBlink = false;
    show(received ? 'ended' : 'failed');
  }

  function opened() {
    statusLine.textContent = '';
    document.body.dataset.state = 'open';
  }

  function draw(data) {
    received = true;
    terminal.write(new Uint8Array(data), upgradeRenderer);
  }

  for (const data of connection.early) draw(data);
  connection.early = [];
  connection.taken = true;
  if (!socket || connection.failed) {
    closed();
  } else {
    show('connecting');
    if (connection.opened) opened();
    socket.addEventListener('open', opened);
    socket.addEventListener('message', (event) => draw(event.data));
    if (connection.closed) closed();
    else socket.addEventListener('close', closed);
  }
  terminal.onData((text) => send(encoder.encode(text)));
  terminal.onBinary((text) => send(Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff)));

  // For the page's own tests and benchmarks: the screen as xterm.js holds it.
  window.yoxTerminal = terminal;
})();
