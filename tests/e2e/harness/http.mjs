// Plain HTTP for the tests: ordinary requests through node:http, and raw
// exchanges on a socket for the requests no well-behaved client would send.
import http from 'node:http';
import net from 'node:net';

// One request on a connection of its own; resolves with the status, the
// header fields, the body bytes and the body as text (latin1: the program
// writes 8-bit text, and no byte is lost this way). `from` picks the
// client's address on the loopback network (such as 127.0.0.2: a visitor
// other than the administrator at 127.0.0.1).
export function request(method, url, { headers = {}, body, timeout = 30000, from } = {}) {
  return new Promise((resolve, reject) => {
    const options = { method, headers, agent: false, timeout, ...(from ? { localAddress: from } : {}) };
    const req = http.request(url, options, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => {
        const bytes = Buffer.concat(chunks);
        resolve({ status: res.statusCode, headers: res.headers, body: bytes, text: bytes.toString('latin1') });
      });
      res.on('error', reject);
    });
    req.on('timeout', () => req.destroy(new Error(`no answer to ${method} ${url} within ${timeout} ms`)));
    req.on('error', reject);
    req.end(body);
  });
}

export const get = (url, options) => request('GET', url, options);

// A form posted as browsers post the program's forms: multipart/form-data,
// one part for each field (values as latin1 text, byte for byte).
export function postForm(url, fields = {}, { headers = {}, ...options } = {}) {
  const boundary = '----VellumoTestForm7MA4YWxkTrZu0gW';
  const parts = Object.entries(fields).map(([name, value]) =>
    `--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`);
  const body = Buffer.from(`${parts.join('')}--${boundary}--\r\n`, 'latin1');
  return request('POST', url, {
    ...options,
    headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}`, ...headers },
    body,
  });
}

// The value of the first form token on a page, or '' when it has none.
export function tokenOn(page) {
  const match = /name="token" value="([^"]*)"/.exec(page);
  return match ? match[1] : '';
}

// Sends one of the administrator's forms as the browser does: the page that
// holds it (`pageQuery`) is fetched for its token, and the form is posted
// to `postQuery` with the token first and this site's Origin, from the
// administrator's address.
// A change answers with a 303 to the page that shows it: that page is
// fetched as the browser does, and is the answer.
export async function adminPost(server, pageQuery, postQuery, fields = {}) {
  const page = await get(server.url(`/cgi-bin/Vellumo?${pageQuery}`));
  const answer = await postForm(server.url(`/cgi-bin/Vellumo?${postQuery}`), { token: tokenOn(page.text), ...fields },
    { headers: { Origin: server.origin } });
  if (answer.status !== 303 || !answer.headers.location) return answer;
  return get(new URL(answer.headers.location, server.origin).href);
}

// Signs a book as a visitor's browser sends its form: the book's page
// (`url`) is fetched from the visitor's address for its form token, the
// visitor takes `fillSeconds` to fill in the form, and the form goes back
// with the token first and the trap field for scripts empty. A post that is
// taken answers with a 303 to the book's page at the new entry: that page
// is fetched as the browser does, and is the answer. The tests that send
// many posts at once set MinFillSeconds=0 in the settings and leave
// `fillSeconds` at 0.
export async function postEntry(url, fields, { fillSeconds = 0, ...options } = {}) {
  const page = await get(url, options);
  if (fillSeconds > 0) await new Promise((resolve) => setTimeout(resolve, fillSeconds * 1000));
  const answer = await postForm(url, { token: tokenOn(page.text), homepage: '', ...fields }, options);
  if (answer.status !== 303 || !answer.headers.location) return answer;
  return get(new URL(answer.headers.location, url).href, options);
}

// Creates a book as its confirmation page does: the page's form posted to
// the book's address with "&confirm=yes". Resolves with the answer, the new
// book's guestbook page.
export function createBook(server, name) {
  return adminPost(server, `book=${name}`, `book=${name}&confirm=yes`);
}

// A raw exchange on a fresh connection: writes the head, then `bodyBytes`
// filler bytes in chunks, stopping early once the server has begun to
// answer (as a client does whose upload is refused), and waits for the
// answer. With `hangUp` the
// client closes the connection right after the bytes it sends and does not
// wait for an answer. Resolves with the status of the answer (null when there
// was none), the answer's bytes, the number of body bytes sent and the
// socket error that ended the exchange, if any.
export function rawExchange(port, { head, bodyBytes = 0, hangUp = false, timeout = 30000, host = '127.0.0.1' }) {
  return new Promise((resolve) => {
    const socket = net.connect({ port, host });
    const received = [];
    let sent = 0;
    let error = null;
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      clearTimeout(quiet);
      socket.destroy();
      const response = Buffer.concat(received);
      const match = /^HTTP\/1\.[01] (\d{3})/.exec(response.toString('latin1', 0, 16));
      resolve({ status: match ? Number(match[1]) : null, response, sent, error });
    };
    const timer = setTimeout(() => {
      error = error || 'timeout';
      finish();
    }, timeout);
    // Once the answer's header is in, a short quiet spell ends the exchange:
    // a server may keep a refused connection open for a while, reading what
    // the client still sends, before it closes it.
    let quiet = null;
    socket.on('data', (chunk) => {
      received.push(chunk);
      if (!Buffer.concat(received).includes('\r\n\r\n')) return;
      clearTimeout(quiet);
      quiet = setTimeout(finish, 200);
    });
    socket.on('error', (e) => {
      error = e.code || e.message;
    });
    socket.on('close', finish);
    socket.on('connect', async () => {
      await write(socket, Buffer.from(head, 'latin1'));
      const chunk = Buffer.alloc(64 * 1024, 'x');
      while (sent < bodyBytes && received.length === 0 && !socket.destroyed) {
        const part = chunk.subarray(0, Math.min(chunk.length, bodyBytes - sent));
        if (!(await write(socket, part))) break;
        sent += part.length;
      }
      // Without a hang-up the connection stays open for the answer: a
      // half-closed connection is a client that went away to some servers.
      if (hangUp) finish();
    });
  });
}

// Resolves true once the bytes are handed to the system, false when the
// connection has gone away (the server refused and closed it).
function write(socket, bytes) {
  return new Promise((resolve) => {
    if (socket.destroyed) return resolve(false);
    socket.write(bytes, (e) => resolve(!e));
  });
}
