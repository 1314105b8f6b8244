// Walk: a post holding a banned word is refused.
//
// To cover, once posting and the keyword list exist: a visitor posts a
// message holding one of the default keywords (Vellumo-keywords.txt is made
// on the first request); the answer is the refusal page with status 406
// (with SendErrorHeaders on), no record is added (server.readRecords), the
// client's address is appended to Vellumo-ipblock.txt, the book's log
// (server.readLog) gains the refusal's event line, and the next request from
// that address gets the "blocked" page. Post as a visitor from 127.0.0.2
// with plain HTTP (request(..., { from: '127.0.0.2' })), so that the browser
// at 127.0.0.1 stays unblocked for the rest of the file.
import { describe, test } from 'node:test';

describe('a banned word', () => {
  test.todo('is refused with 406, blocks the poster and is logged');
});
