// Walk: a new book comes into being by asking for it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { get } from '../harness/http.mjs';

describe('a new book', () => {
  const server = useServer();
  const browser = useBrowser();
  const book = (name, query = '') => server.url(`/cgi-bin/Vellumo?book=${name}${query}`);

  test('is created after the confirmation page, with its welcome entry', () => browser.withPage(async (page) => {
    await page.goto(book('Family'));
    assert.equal(await page.title(), 'Vellumo - Confirm Action');
    assert.match(await page.textContent('body'), /Click to confirm creation of database/);
    // The first visit already opens the book's section.
    assert.equal(server.readSettings().get('Family', 'RecordCount'), '0');
    assert.equal(server.hasProgramFile('Family.dat'), false);

    await page.click('input[type=submit]');
    await page.waitForLoadState('load');
    assert.match(await page.textContent('legend'), /Vellumo Guestbook \(1 entries\)/);
    assert.deepEqual(server.readRecords('Family').map((r) => r.name), ['Vellumo author']);
    const settings = server.readSettings();
    assert.equal(settings.get('Family', 'RecordCount'), '1');
    // Created from the machine itself: bound to no site, whatever the port.
    assert.equal(settings.get('Family', 'Host'), '*');
    assert.deepEqual(server.checkFilesWhole(), []);
  }));

  test('is refused to a visitor, and to everyone when AllowNewBooks is off', async () => {
    const visitor = await get(book('Other'), { from: '127.0.0.2' });
    assert.match(visitor.text, /Not found: IP address "127.0.0.2" is not permitted to create new files/);
    assert.deepEqual(server.readLog('Other').at(-1).slice(2, 4), ['127.0.0.2', 'Create-Denied']);

    const settings = server.readProgramFile('Vellumo.ini').toString('latin1');
    server.writeProgramFile('Vellumo.ini', settings.replace('AllowNewBooks=True', 'AllowNewBooks=False'));
    const administrator = await get(book('Third', '&confirm=yes'));
    assert.match(administrator.text, /A book called "Third" doesn't exist yet<p>The administrator has disabled the creation of new books/);
    assert.equal(server.hasProgramFile('Third.dat'), false);
  });
});
