// Walk: a new book comes into being by asking for it.
//
// To cover, once the new-book flow exists: the browser at 127.0.0.1 opens
// /cgi-bin/Vellumo?book=Family; the page asks to confirm the creation of
// the book's data file (and the book's section with RecordCount 0 is
// already in server.readSettings()); pressing Confirm makes Family.dat with
// the welcome record (server.readRecords('Family')) and shows the book. A
// visitor from 127.0.0.2 asking for another new book is refused
// ("Create-Denied" in that book's log), and with AllowNewBooks off every
// request for a missing book is refused.
// After 200 requests at once for four new books (bad-input.test.mjs), all
// four sections should be in the settings file: a check to add there.
import { describe, test } from 'node:test';

describe('a new book', () => {
  test.todo('is created after the confirmation page, with its welcome entry');
  test.todo('is refused to a visitor, and to everyone when AllowNewBooks is off');
});
