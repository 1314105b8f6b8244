// Walk: the administrator deletes an entry through the confirmation page.
//
// The book Family starts with its welcome record (created through the
// confirmation, see new-book.test.mjs) and three visitors' entries written
// into its data file. The browser at 127.0.0.1 (the default AdminFilter)
// opens the administration view, moves to an older entry, deletes it after
// the confirmation page, and the view shows the entry that followed it.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { get } from '../harness/http.mjs';
import { RECORD_SIZE } from '../harness/program-files.mjs';
import { saveScreenshot } from '../harness/screenshots.mjs';

// One stored entry: each field NUL-padded to its width.
function entryRecord(name, message) {
  const record = Buffer.alloc(RECORD_SIZE);
  const fields = [['01/06/2011', 10], ['14:03:09', 8], ['192.0.2.7', 15], [name, 30], ['', 30],
    [message, 4096], ['--', 2], ['', 44]];
  let at = 0;
  for (const [value, width] of fields) {
    record.write(value, at, width, 'latin1');
    at += width;
  }
  return record;
}

describe('the administrator deletes an entry', () => {
  const server = useServer();
  const browser = useBrowser();
  const book = (query = '') => server.url(`/cgi-bin/Vellumo?book=Family${query}`);

  before(async () => {
    assert.equal((await get(book('&confirm=yes'))).status, 200);
    const data = Buffer.concat([server.readProgramFile('Family.dat'),
      ...['Ann', 'Bob', 'Cy'].map((name) => entryRecord(name, `${name} was here.`))]);
    server.writeProgramFile('Family.dat', data);
  });

  test('after the confirmation page, the entry is gone and the book is online', () => browser.withPage(async (page) => {
    await page.goto(book('&admin&pos=last'));
    assert.match(await page.textContent('legend'), /Record 4 of 4/);
    await page.click('text=Older Entry');
    await page.waitForLoadState('load');
    assert.match(await page.textContent('legend'), /Record 3 of 4/);
    await saveScreenshot(page, 'administration');

    await page.click('text=Delete');
    await page.waitForLoadState('load');
    assert.equal(await page.title(), 'Vellumo - Confirm Action');
    assert.match(await page.textContent('body'), /Click to confirm deletion of record 3 in "Family"/);
    await page.click('input[type=submit]');
    await page.waitForLoadState('load');

    // The view follows at the entry after the deleted one, now the newest.
    assert.match(await page.textContent('legend'), /Record 3 of 3/);
    assert.match(await page.textContent('body'), /Cy was here\./);
    assert.deepEqual(server.readRecords('Family').map((r) => r.name), ['Vellumo author', 'Ann', 'Cy']);
    const settings = server.readSettings();
    assert.equal(settings.get('Family', 'RecordCount'), '3');
    assert.equal(settings.get('Family', 'Locked'), 'False');
    assert.deepEqual(server.readLog('Family').at(-1).slice(2, 5), ['127.0.0.1', 'Admin-Deletion', '3']);
    assert.deepEqual(server.checkFilesWhole(), []);
  }));

  test('a visitor from another address is refused the administration page', async () => {
    const answer = await get(book('&admin'), { from: '127.0.0.2' });
    assert.equal(answer.status, 200);
    assert.match(answer.text, /IP address "127.0.0.2" is not permitted to access this page/);
    assert.deepEqual(server.readLog('Family').at(-1).slice(2, 4), ['127.0.0.2', 'Admin-Denied']);
  });
});
