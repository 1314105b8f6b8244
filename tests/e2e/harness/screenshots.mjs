// Screenshots of the pages for the README, saved into docs/screenshots/ only
// when VELLUMO_SCREENSHOTS=1, so that ordinary runs (and CI) never rewrite
// the tree:
//
//   VELLUMO_SCREENSHOTS=1 scripts/test.sh
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot } from './server.mjs';

export const SCREENSHOT_DIR = path.join(repoRoot, 'docs', 'screenshots');

export function screenshotsWanted() {
  return process.env.VELLUMO_SCREENSHOTS === '1';
}

// Saves the page as docs/screenshots/<name>.png (a whole-page picture) and
// returns the path, or does nothing and returns null when not wanted.
export async function saveScreenshot(page, name) {
  if (!/^[a-z0-9][a-z0-9-]*$/.test(name)) throw new Error(`screenshot name "${name}" is not a plain file name`);
  if (!screenshotsWanted()) return null;
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const file = path.join(SCREENSHOT_DIR, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}
