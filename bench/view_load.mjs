// Loads pages of 'ancestral view' in headless Chromium and prints, per page, the time until the
// page is interactive (from navigation to its first drawing done, body[data-ready]), the part of
// it spent in the page's script, the time of a zoom step as the driver sees it (the wheel event to
// the next frame, with the driver's own latency) and the drawing of that frame in the page.
//   node bench/view_load.mjs PAGE.html... (chromium at /usr/bin/chromium, or $CHROMIUM)
import path from 'node:path';

const playwright = await import(new URL('../tests/view/node_modules/playwright-core/index.mjs', import.meta.url));
const browser = await playwright.chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
for (const file of process.argv.slice(2)) {
  const times = [];
  const scripts = [];
  let zoom = 0;
  let frame = 0;
  for (let k = 0; k < 3; ++k) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    const started = Date.now();
    await page.goto('file://' + path.resolve(file));
    await page.waitForSelector('body[data-ready]');
    times.push(Date.now() - started);
    scripts.push(Number(await page.evaluate(() => document.body.dataset.ready)));
    // One wheel step in the middle of the tracks, and the frame after it.
    const box = await page.locator('#tracks').boundingBox();
    const before = Date.now();
    await page.mouse.move(box.x + box.width / 2, box.y + 100);
    await page.mouse.wheel(0, -300);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    zoom = Math.max(zoom, Date.now() - before);
    frame = Math.max(frame, Number(await page.evaluate(() => document.body.dataset.frameMs)));
    await page.close();
  }
  times.sort((a, b) => a - b);
  scripts.sort((a, b) => a - b);
  console.log(JSON.stringify({ file, interactive_ms: times[1], script_ms: scripts[1], zoom_ms: zoom, frame_ms: frame }));
}
await browser.close();
