// What the web server serves around the program: the front page, one shared
// style sheet for every book's address "/css/" + book name + ".css" (unless
// the site has a sheet of the book's own name), and the icon.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot, serverKinds, useServer } from './harness/server.mjs';
import { get } from './harness/http.mjs';

const sharedSheet = fs.readFileSync(path.join(repoRoot, 'web', 'shared', 'vellumo.css'));
const icon = fs.readFileSync(path.join(repoRoot, 'web', 'shared', 'favicon.ico'));

for (const kind of serverKinds()) {
  describe(`static files under ${kind}`, () => {
    const server = useServer(kind);

    test('every book address of a style sheet gets the shared sheet', async () => {
      for (const address of ['/css/Vellumo.css', '/css/Family.css', '/css/x.css', '/css/x.css?v=2']) {
        const answer = await get(server.url(address));
        assert.equal(answer.status, 200, address);
        assert.match(answer.headers['content-type'], /^text\/css/, address);
        assert.deepEqual(answer.body, sharedSheet, address);
      }
      const nested = await get(server.url('/css/a/b.css'));
      assert.equal(nested.status, 404);
    });

    test('a sheet of the book\'s own name in the site wins over the shared one', async () => {
      fs.mkdirSync(path.join(server.work, 'htdocs', 'css'), { recursive: true });
      fs.writeFileSync(path.join(server.work, 'htdocs', 'css', 'Family.css'), '.pagebody { color: green }\n');
      assert.equal((await get(server.url('/css/Family.css'))).text, '.pagebody { color: green }\n');
      assert.deepEqual((await get(server.url('/css/Other.css'))).body, sharedSheet);
    });

    test('the icon is served', async () => {
      const answer = await get(server.url('/favicon.ico'));
      assert.equal(answer.status, 200);
      assert.match(answer.headers['content-type'], /^image\//);
      assert.deepEqual(answer.body, icon);
    });

    test('the front page links the default book', async () => {
      const answer = await get(server.url('/'));
      assert.equal(answer.status, 200);
      assert.match(answer.headers['content-type'], /^text\/html/);
      assert.match(answer.text, /<a [^>]*href="\/cgi-bin\/Vellumo"/);
    });
  });
}
