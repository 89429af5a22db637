// The connection to the program, opened before xterm.js has loaded: the
// program starts and draws its first screen while the page is still taking
// in the terminal's scripts. What arrives meanwhile is kept for apply.js,
// which takes the connection over (taken) once the terminal is there.
// websockify takes binary frames only; the socket is on the page's own host
// and path, at "websockify" (a TLS proxy in front makes it wss://).
'use strict';

(function () {
  const url = new URL('websockify', location.href);
  url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
  url.search = '';
  url.hash = '';
  const connection = { socket: null, early: [], taken: false, opened: false, closed: false, failed: false };
  try {
    connection.socket = new WebSocket(url.href);
    connection.socket.binaryType = 'arraybuffer';
    connection.socket.addEventListener('open', () => { connection.opened = true; });
    connection.socket.addEventListener('message', (event) => {
      if (!connection.taken) connection.early.push(event.data);
    });
    connection.socket.addEventListener('close', () => { connection.closed = true; });
  } catch (error) {
    connection.failed = true;  // a URL the browser refuses: as a connection that failed
  }
  window.yoxConnection = connection;
})();
