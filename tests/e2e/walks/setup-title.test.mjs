// Walk: the administrator changes the book's title through the setup form.
//
// To cover, once the setup page exists: the browser at 127.0.0.1 opens
// ?book=Family&admin&setup, replaces "Book Title" and submits; the book's
// Title in server.readSettings() holds the new text, the other settings are
// unchanged, and the guestbook page's title and frame show it. A setup
// request from 127.0.0.2 is refused ("Setup-Denied").
// Screenshot: saveScreenshot(page, 'setup').
import { describe, test } from 'node:test';

describe('the setup form', () => {
  test.todo('changes the book title, and the guestbook page shows it');
});
