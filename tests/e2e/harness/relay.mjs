// A browser that is a visitor, not the administrator.
//
// The books' administrator is the browser on 127.0.0.1 (the default
// AdminFilter), and Chromium cannot be made to come from anywhere else: it
// has no switch for its source address, and Linux answers a connection to
// any 127.x address from 127.0.0.1 (the loopback route's source). A proxy
// would not help either, as Chromium never sends loopback requests through
// one. So a visitor's browser talks to a relay: a port on 127.0.0.1 that
// forwards each connection, byte for byte, to the web server from another
// loopback address (127.0.0.2, say). The server and the program behind it
// see that address as the client's; the pages' links are relative to the
// relay's origin, so every step of the visitor's walk goes through it. The
// server's own configuration stays exactly the one the tests prove.
import { before, after } from 'node:test';
import { once } from 'node:events';
import net from 'node:net';
import { ADDRESS } from './server.mjs';

// Resolves with { port, origin, url(path), close() } once the relay listens.
export async function startRelay(targetPort, from) {
  const sockets = new Set();
  const track = (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  };
  const relay = net.createServer((client) => {
    const upstream = net.connect({ port: targetPort, host: ADDRESS, localAddress: from });
    track(client);
    track(upstream);
    client.pipe(upstream);
    upstream.pipe(client);
    // Either side going away ends the other, as a direct connection would.
    client.on('error', () => upstream.destroy());
    upstream.on('error', () => client.destroy());
  });
  relay.listen(0, ADDRESS);
  await once(relay, 'listening');
  const { port } = relay.address();
  const origin = `http://${ADDRESS}:${port}`;
  return {
    port,
    origin,
    from,
    url: (pathAndQuery) => `${origin}${pathAndQuery}`,
    async close() {
      for (const socket of sockets) socket.destroy();
      relay.close();
      await once(relay, 'close');
    },
  };
}

// For a node:test file or describe block: a relay to `server` (the object
// useServer returns) from the address `from`, open for its tests.
export function useRelay(server, from = '127.0.0.2') {
  const relay = {};
  before(async () => {
    Object.assign(relay, await startRelay(server.port, from));
  });
  after(async () => {
    if (relay.close) await relay.close();
  });
  return relay;
}
