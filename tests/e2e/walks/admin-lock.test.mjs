// Walk: the administrator takes the book offline and a visitor gets the
// offline page.
//
// To cover, once administration exists: the browser at 127.0.0.1 opens
// ?book=Family&admin&lock; the book's Locked key reads True
// (server.readSettings()); a visitor from 127.0.0.2 (plain HTTP with
// { from: '127.0.0.2' }) gets "The guestbook is temporarily offline" with
// the Administrator control link, while the administrator's ?admin still
// works; ?unlock brings the visitor's page back.
import { describe, test } from 'node:test';

describe('the administrator locks the book', () => {
  test.todo('a visitor gets the offline page until the book is unlocked');
});
