// Walk: a visitor signs the book in Chromium, with SecurePost off and on.
//
// To cover, once posting exists, on the default server (useServer()) with a
// browser (useBrowser()):
// - SecurePost off: open /cgi-bin/Vellumo?book=Family (created first, see
//   new-book.test.mjs), fill "name", "email" and "message", press Submit;
//   the page comes back anchored at the new entry, which shows the name, the
//   message and the poster's address; server.readRecords('Family') holds one
//   more record with those fields, server.readSettings() the new RecordCount,
//   and server.readLog('Family') ends with a "New-Entry" line.
// - SecurePost on (set in the book's section with server.writeProgramFile):
//   the form's action carries "&sig="; a post through the form is taken, and
//   the same post sent with plain HTTP and no or a wrong signature is refused.
// - Screenshot the book with a few entries: saveScreenshot(page, 'guestbook').
import { describe, test } from 'node:test';

describe('a visitor signs the book', () => {
  test.todo('with SecurePost off, the entry is stored, logged and shown');
  test.todo('with SecurePost on, the signed form is taken and an unsigned post is refused');
});
