// The page of 'ancestral view', opened in a real browser (Debian's chromium, driven by
// playwright-core): it must load without a console error, name every node, follow a search and
// a URL fragment to the right gene and branch, list a branch's events as 'branches' counts them,
// and draw something.
//
//   node tests/view/view_test.mjs --binary build/ancestral --examples examples [--chromium PATH]
//                                 [--screenshots DIR]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, k, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[k + 1]]] : pairs), []));
const binary = path.resolve(args.binary);
const chromium = args.chromium || '/usr/bin/chromium';
let playwright;
try {
  playwright = await import(new URL('./node_modules/playwright-core/index.mjs', import.meta.url));
} catch {
  console.error('playwright-core is missing: run scripts/install-deps --tests (npm ci in tests/view)');
  process.exit(1);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'ancestral-view-'));
const ancestral = (...a) => execFileSync(binary, a, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

// Three reconstructions: the named example with support (clade names, circular genomes), a
// simulated one of linear chromosomes with genes lost and gained, completed (run --complete), and
// one whose names hold markup.
const named = path.join(work, 'named');
ancestral('prepare', '--tree', path.join(args.examples, 'named/tree.nwk'), '--genomes',
  path.join(args.examples, 'named/genomes.grimm'), '-o', named);
ancestral('run', '-C', named, '--exact', '--support', path.join(named, 'support.tsv'));
ancestral('view', '-C', named, '--support', path.join(named, 'support.tsv'), '-o', path.join(named, 'view.html'));
const simulated = path.join(work, 'simulated');
ancestral('simulate', '-o', simulated, '--species', '8', '--genes', '60', '--chromosomes', '2,0', '--rate', '3',
  '--loss-rate', '1', '--gain-rate', '1', '--seed', '5');
ancestral('run', '-C', simulated, '--complete', '--support', path.join(simulated, 'support.tsv'));
ancestral('view', '-C', simulated, '--support', path.join(simulated, 'support.tsv'), '-o',
  path.join(simulated, 'view.html'));

// Names that HTML would read as markup: a comment's and a script's openings, and a closing tag.
const marked = path.join(work, 'marked');
fs.mkdirSync(marked);
fs.writeFileSync(path.join(marked, 'tree.nwk'), "(('x<!--<script>',B)'</script><b>',C);\n");
fs.writeFileSync(path.join(marked, 'genomes.grimm'), '>x<!--<script>\na b c d $\n>B\na -c -b d $\n>C\na b -d c $\n');
ancestral('prepare', '--tree', path.join(marked, 'tree.nwk'), '--genomes', path.join(marked, 'genomes.grimm'), '-o', marked);
ancestral('run', '-C', marked, '--exact', '--support', path.join(marked, 'support.tsv'));
ancestral('view', '-C', marked, '--support', path.join(marked, 'support.tsv'), '-o', path.join(marked, 'view.html'));

// Annotations: families named by their members' names (genes.tsv), which the search takes too.
const annotated = path.join(work, 'annotated');
ancestral('prepare', '--tree', path.join(args.examples, 'annotations/species.nwk'), '--gff',
  path.join(args.examples, 'annotations/gff'), '--orthology', path.join(args.examples, 'annotations/Orthogroups.tsv'),
  '-o', annotated);
ancestral('run', '-C', annotated, '-q');
ancestral('view', '-C', annotated, '-o', path.join(annotated, 'view.html'));

const browser = await playwright.chromium.launch({
  executablePath: chromium,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
let failures = 0;
async function check(name, body) {
  try {
    await body();
    console.log('ok   ' + name);
  } catch (e) {
    failures += 1;
    console.log('FAIL ' + name + '\n' + (e.stack || e));
  }
}

// A page of `folder`'s view, with the console's errors collected and every request outside the
// file refused (the page must need none).
async function open(folder, fragment = '') {
  const page = await browser.newPage({ viewport: { width: 1300, height: 800 } });
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  const file = 'file://' + path.join(folder, 'view.html');
  await page.route('**/*', (route) => (route.request().url().startsWith(file) ? route.continue() : route.abort()));
  await page.goto(file + fragment);
  await page.waitForSelector('body[data-ready]');
  return { page, errors };
}

for (const folder of [named, simulated, marked]) {
  const model = JSON.parse(ancestral('export', '-C', folder, '--format', 'json'));
  const table = ancestral('branches', '-C', folder, '--tsv').trim().split('\n').map((l) => l.split('\t'));
  const header = table[0];
  const label = path.basename(folder);

  await check(label + ': loads without errors, names every node, draws', async () => {
    const { page, errors } = await open(folder);
    const labels = await page.$$eval('.node-label', (all) => all.map((e) => e.textContent));
    assert.deepEqual(labels.sort(), model.nodes.map((n) => n.name).sort());
    const inked = await page.evaluate(() => {
      const c = document.getElementById('tracks');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let k = 0; k < d.length; k += 4) if (d[k + 3] > 0 && (d[k] < 240 || d[k + 1] < 240 || d[k + 2] < 240)) n += 1;
      return n;
    });
    assert.ok(inked > 5000, 'only ' + inked + ' pixels drawn');
    const svg = await page.evaluate(() => window.ancestralView.svgText());
    assert.ok(await page.evaluate((text) => !new DOMParser().parseFromString(text, 'image/svg+xml').querySelector('parsererror'), svg));
    const texts = await page.evaluate((text) => [...new DOMParser().parseFromString(text, 'image/svg+xml')
      .querySelectorAll('text')].map((e) => e.textContent), svg);
    for (const n of model.nodes) assert.ok(texts.includes(n.name), n.name + ' missing from the SVG');
    if (args.screenshots) await page.screenshot({ path: path.join(args.screenshots, label + '.png') });
    assert.deepEqual(errors, []);
    await page.close();
  });

  await check(label + ': the title names the marks the table gives', async () => {
    const { page, errors } = await open(folder);
    const title = await page.textContent('#title');
    assert.match(title, /weak joints \(< 50% of 151 settings\) marked ▼/);
    assert.equal(title.includes('joints added after the search marked ▽'), folder === simulated, title);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The last branch of the table and a gene of its child.
  const row = table[table.length - 2];
  const child = model.nodes.find((n) => n.name === row[1]);
  const gene = child.genome.chromosomes[0].genes[0].slice(1);
  await check(label + ': a fragment selects the gene and the branch, whose events are those of branches', async () => {
    const fragment = '#gene=' + encodeURIComponent(gene) + '&branch=' + encodeURIComponent(child.name);
    const { page, errors } = await open(folder, fragment);
    assert.equal(await page.getAttribute('#panel', 'data-branch'), child.name);
    assert.equal(await page.getAttribute('#panel', 'data-gene'), gene);
    const text = await page.textContent('#panel');
    const figures = Object.fromEntries(header.map((h, k) => [h, row[k]]));
    const branch = model.branches.find((b) => model.nodes[b.child].name === child.name);
    assert.match(text, new RegExp('Genes lost \\(' + figures.genes_lost + '\\)'));
    assert.match(text, new RegExp('Genes gained \\(' + figures.genes_gained + '\\)'));
    assert.match(text, new RegExp('Adjacencies broken \\(' + figures.adj_broken + '\\)'));
    assert.match(text, new RegExp('Adjacencies made \\(' + figures.adj_made + '\\)'));
    const cells = await page.$$eval('#panel tr', (all) => Object.fromEntries(all.map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent])));
    assert.equal(cells.rearrangements, figures.rearrangements);
    assert.equal(cells.indels, figures.indels);
    // 'branches' prints 15 significant digits, the page every digit of the double.
    assert.ok(Math.abs(Number(cells['term (distance)']) - Number(figures.distance)) < 1e-12);
    for (const g of [...branch.genes_lost, ...branch.genes_gained]) assert.ok(text.includes(g), g);
    // Every counter says what it counts, and the page carries the page that explains them.
    assert.match(text, /How the distance counts/);
    assert.match(text, /clean cycles\s*cycles of joins without a cut run/);
    await page.click('#distance-doc');
    assert.match(await page.textContent('#panel pre.doc'), /# The branch distance[\s\S]*cleanCycleCount/);
    await page.click('#panel button');
    assert.equal(await page.getAttribute('#panel', 'data-branch'), child.name);
    assert.deepEqual(errors, []);
    await page.close();
  });

  await check(label + ': the search box finds a gene whatever its case, and a node shows its chromosomes', async () => {
    const { page, errors } = await open(folder);
    await page.fill('#search', gene.toUpperCase());
    await page.press('#search', 'Enter');
    assert.equal(await page.getAttribute('#panel', 'data-gene'), gene);
    assert.ok(new URL(page.url()).hash.includes('gene=' + encodeURIComponent(gene)));
    const ancestor = model.nodes.find((n) => n.kind === 'ancestor' && n.parent !== null) || model.nodes[0];
    await page.click('.node-label[data-node="' + ancestor.name + '"]');
    const shown = await page.textContent('#chromosome-text');
    assert.equal(shown, ancestor.genome.chromosomes.map((c) => c.genes.join(' ') + (c.circular ? ' @' : ' $')).join('\n'));
    assert.deepEqual(errors, []);
    await page.close();
  });
}

await check('simulated: the painting by an ancestor has every species and the stretches of export --format segments', async () => {
  const { page, errors } = await open(simulated, '#paint=anc2');
  assert.equal(await page.isVisible('#painting svg'), true);
  assert.equal(await page.isVisible('#scroller'), false);
  const model = JSON.parse(ancestral('export', '-C', simulated, '--format', 'json'));
  const species = await page.$$eval('#painting text.paint-species', (all) => all.map((e) => e.textContent));
  assert.deepEqual(species.sort(), model.nodes.filter((n) => n.kind === 'leaf').map((n) => n.name).sort());
  const expected = ancestral('export', '-C', simulated, '--format', 'segments').trim().split('\n').slice(1)
    .map((l) => l.split('\t')).filter((f) => f[0] === 'anc2')
    .map((f) => [f[4], Number(f[5]), Number(f[6]) - 1, Number(f[7]) - 1, Number(f[1]), f[8] === '-'].join(' '));
  const shown = await page.evaluate(() => window.ancestralView.segmentsOf('anc2')
    .map((s) => [s.leaf.name, s.chr + 1, s.from, s.to, s.ancestral, s.reversed].join(' ')));
  assert.deepEqual(shown, expected);
  await page.selectOption('#paint', '');
  assert.equal(await page.isVisible('#scroller'), true);
  assert.ok(!new URL(page.url()).hash.includes('paint='));
  assert.deepEqual(errors, []);
  await page.close();
});

await check('annotated: a family is found by its readable name, and shown with it', async () => {
  const model = JSON.parse(ancestral('export', '-C', annotated, '--format', 'json'));
  const [family, name] = Object.entries(model.gene_names)[0];
  const { page, errors } = await open(annotated);
  await page.fill('#search', name.toUpperCase());
  await page.press('#search', 'Enter');
  assert.equal(await page.getAttribute('#panel', 'data-gene'), family);
  assert.equal(await page.textContent('#panel h2'), family + ' (' + name + ')');
  assert.deepEqual(errors, []);
  await page.close();
});

await browser.close();
fs.rmSync(work, { recursive: true, force: true });
if (failures > 0) {
  console.log(failures + ' check(s) failed');
  process.exit(1);
}
console.log('every check passed');
