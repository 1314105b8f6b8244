// Walk: the administrator deletes an entry through the confirmation page.
//
// To cover, once administration exists: with a book of a few entries, the
// browser at 127.0.0.1 (the default AdminFilter) opens ?book=Family&admin,
// moves to an entry, follows its delete link, sees the page "Vellumo -
// Confirm Action" and presses Confirm; the administration view follows,
// server.readRecords('Family') has one record fewer and the others are
// unchanged, RecordCount agrees, and the book is online. A visitor from
// 127.0.0.2 asking for ?admin is refused ("Admin-Denied" in the log).
// Screenshot: saveScreenshot(page, 'administration').
import { describe, test } from 'node:test';

describe('the administrator deletes an entry', () => {
  test.todo('after the confirmation page, the entry is gone and the book is online');
  test.todo('a visitor from another address is refused the administration page');
});
