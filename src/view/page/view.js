// The interactive view of one reconstruction. Everything it shows comes from the JSON in the
// page's "data" element; it loads nothing from elsewhere.
(function () {
  'use strict';

  const started = performance.now();
  const DATA = JSON.parse(document.getElementById('data').textContent);
  const ROW = 30;           // px per genome row
  const TOP = 16;           // px above the first row
  const GENE_H = 14;        // px, height of a gene
  const ARROWS_FROM = 6;    // px per gene from which genes are drawn one by one
  const WEAK = 0.5;         // support below this share marks a joint as weak
  const MARK = '#111';      // the joints' marks: black, which the gradient never is
  // What each counter of a branch counts (docs/distance.md says it at length).
  const COUNTER_WORDS = {
    child_runs: 'runs of genes the child has and the parent lacks: genes gained on the branch, one indel each',
    child_only_chromosomes: 'of those runs, the ones that are whole chromosomes of the child',
    parent_runs: 'runs of genes the parent has and the child lacks: genes lost on the branch, one indel each',
    component_distance: 'the rearrangements the order of the shared genes needs, before indels take part of them',
    unmarked_pairs: 'every second join along each unbroken stretch of the two genomes\' joins that no cut run made',
    clean_cycles: 'cycles of joins without a cut run: each needs one rearrangement fewer than its pairs',
    odd_ends: 'chromosome ends reached through an odd stretch of joins: each needs a rearrangement to settle',
    marked_path_corrections: 'paths with a cut run whose two ends neither a cut nor an odd end settles: one more each',
    child_marked_components: 'components that a run of the child\'s own genes touches: counted as gains',
  };
  const $ = (id) => document.getElementById(id);

  // ---- The model: genomes flattened into genes with positions in "gene units" ----
  const nodes = DATA.nodes;
  const nodeByName = new Map(nodes.map((n) => [n.name, n]));
  const branchByChild = new Map(DATA.branches.map((b) => [b.child, b]));
  const geneTotal = Math.max(1, ...nodes.map((n) => n.genome.gene_count));
  const GAP = Math.max(1, Math.round(geneTotal / 150));  // gene units between chromosomes
  let widest = 1;
  for (const n of nodes) {
    n.genes = [];
    n.index = new Map();
    n.chromosomes = [];
    let x = 0;
    n.genome.chromosomes.forEach((c, ci) => {
      if (ci > 0) x += GAP;
      const start = x;
      c.genes.forEach((g, pi) => {
        n.index.set(g.slice(1), n.genes.length);
        n.genes.push({ name: g.slice(1), rev: g[0] === '-', chr: ci, pos: pi, x: x });
        x += 1;
      });
      n.chromosomes.push({ start: start, end: x, circular: c.circular, size: c.genes.length });
    });
    n.width = x;
    widest = Math.max(widest, x);
  }

  // Rows in tree order (a parent above its children), and the tree's x by depth.
  const root = nodes.find((n) => n.parent === null);
  const rows = [];
  (function visit(n) {
    n.row = rows.length;
    rows.push(n);
    for (const c of n.children) visit(nodes[c]);
  })(root);
  const scaled = nodes.every((n) => n === root || typeof n.branch_length === 'number');
  (function depth(n, d) {
    n.depth = d;
    for (const c of n.children) depth(nodes[c], d + (scaled ? nodes[c].branch_length : 1));
  })(root, 0);
  const maxDepth = Math.max(1e-9, ...nodes.map((n) => n.depth));

  // Support of the ancestors' joints, by node name and "+a -b" (either reading).
  const support = new Map();
  let anyAdded = false;  // the table is of a run with the completion, and it joined something
  const supportTotal = DATA.support && DATA.support.length ? DATA.support[0].total : 0;
  const flip = (signed) => (signed[0] === '-' ? '+' : '-') + signed.slice(1);
  if (DATA.support) {
    for (const row of DATA.support) {
      if (row.kind !== 'adjacency') continue;
      if (!support.has(row.node)) support.set(row.node, new Map());
      const [a, b] = row.item.split(' ');
      const value = { count: row.count, total: row.total, added: !!row.added };
      if (row.added) anyAdded = true;
      support.get(row.node).set(a + ' ' + b, value);
      support.get(row.node).set(flip(b) + ' ' + flip(a), value);
    }
  }
  const signed = (g) => (g.rev ? '-' : '+') + g.name;
  // The support of the joint after gene k of node n (wrapping on a circular chromosome), or null.
  function jointSupport(n, k) {
    const table = support.get(n.name);
    if (!table) return null;
    const g = n.genes[k];
    const c = n.chromosomes[g.chr];
    const next = g.x + 1 < c.end ? k + 1 : c.circular && c.size > 1 ? k - (c.size - 1) : -1;
    if (next < 0) return null;
    return table.get(signed(g) + ' ' + signed(n.genes[next])) || null;
  }
  for (const n of nodes) {
    n.weak = [];
    n.added = [];
    if (!support.has(n.name)) continue;
    for (let k = 0; k < n.genes.length; ++k) {
      const s = jointSupport(n, k);
      if (s && s.added) n.added.push(k);
      else if (s && s.count / s.total < WEAK) n.weak.push(k);
    }
  }

  // ---- State, kept in the URL fragment ----
  const state = { ref: root, gene: null, node: null, branch: null, ppg: 1, x0: 0 };
  let fitted = true;

  // Colours along the reference: its gene order mapped to hues.
  let refRank = new Map();
  function setReference(n) {
    state.ref = n;
    refRank = new Map();
    n.genes.forEach((g, k) => refRank.set(g.name, { rank: k, rev: g.rev, chr: g.chr }));
    for (const m of nodes) {
      m.runs = runsOf(m);
      m.colours = m.genes.map((g) => colour(g.name));
      m.inks = m.genes.map((g) => ink(g.name));
    }
  }
  function colour(name) {
    const r = refRank.get(name);
    if (!r) return '#b8b8b8';
    const hue = Math.round((r.rank / Math.max(1, state.ref.genes.length)) * 300);
    return 'hsl(' + hue + ',68%,' + (r.chr % 2 ? 46 : 58) + '%)';
  }
  // Dark text on the light hues (yellow to cyan), white on the others.
  function ink(name) {
    const r = refRank.get(name);
    if (!r) return '#1a1a1a';
    const hue = (r.rank / Math.max(1, state.ref.genes.length)) * 300;
    return hue > 35 && hue < 190 ? '#1a1a1a' : '#fff';
  }
  // Runs of genes that the reference holds together: each next gene is the reference's next
  // (or, along an inverted stretch, its previous) gene, in the same relative orientation.
  function together(a, b) {
    const ra = refRank.get(a.name), rb = refRank.get(b.name);
    if (!ra || !rb || ra.chr !== rb.chr) return false;
    if (a.rev === ra.rev && b.rev === rb.rev) return rb.rank === ra.rank + 1;
    if (a.rev !== ra.rev && b.rev !== rb.rev) return rb.rank === ra.rank - 1;
    return false;
  }
  function runsOf(n) {
    const runs = [];
    n.genes.forEach((g, k) => {
      const last = runs[runs.length - 1];
      if (last && n.genes[k - 1].chr === g.chr && together(n.genes[k - 1], g)) {
        last.last = k;
        last.length += 1;
      } else {
        runs.push({ first: k, last: k, length: 1 });
      }
    });
    return runs;
  }

  // ---- Painters: the same drawing on a canvas and as SVG text ----
  function canvasPainter(ctx) {
    return {
      rect(x, y, w, h, s) {
        if (s.gradient) {
          const g = ctx.createLinearGradient(x, 0, x + w, 0);
          g.addColorStop(0, s.gradient[0]);
          g.addColorStop(1, s.gradient[1]);
          ctx.fillStyle = g;
        } else if (s.fill) ctx.fillStyle = s.fill;
        if (s.fill || s.gradient) ctx.fillRect(x, y, w, h);
        if (s.stroke) {
          ctx.strokeStyle = s.stroke;
          ctx.lineWidth = s.width || 1;
          ctx.strokeRect(x, y, w, h);
        }
      },
      poly(points, s) {
        ctx.beginPath();
        points.forEach((p, k) => (k ? ctx.lineTo(p[0], p[1]) : ctx.moveTo(p[0], p[1])));
        if (s.closed) ctx.closePath();
        if (s.fill) {
          ctx.fillStyle = s.fill;
          ctx.fill();
        }
        if (s.stroke) {
          ctx.strokeStyle = s.stroke;
          ctx.lineWidth = s.width || 1;
          ctx.stroke();
        }
      },
      text(x, y, str, s) {
        ctx.font = s.font || '11px system-ui, sans-serif';
        ctx.fillStyle = s.fill || '#222';
        ctx.textAlign = s.align || 'left';
        ctx.textBaseline = 'middle';
        ctx.fillText(str, x, y);
      },
      clip(x, y, w, h) {
        ctx.save();
        ctx.beginPath();
        ctx.rect(x, y, w, h);
        ctx.clip();
      },
      unclip() {
        ctx.restore();
      },
    };
  }
  const escapeXml = (s) => String(s).replace(/[<>&"]/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;' })[c]);
  function svgPainter() {
    const parts = [];
    const defs = [];
    const style = (s) =>
      ' fill="' + (s.fill || 'none') + '"' + (s.stroke ? ' stroke="' + s.stroke + '" stroke-width="' + (s.width || 1) + '"' : '');
    const n = (v) => Math.round(v * 100) / 100;
    return {
      parts: parts,
      defs: defs,
      rect(x, y, w, h, s) {
        let fill = s;
        if (s.gradient) {
          const id = 'g' + defs.length;
          defs.push('<linearGradient id="' + id + '"><stop offset="0" stop-color="' + s.gradient[0] +
            '"/><stop offset="1" stop-color="' + s.gradient[1] + '"/></linearGradient>');
          fill = Object.assign({}, s, { fill: 'url(#' + id + ')' });
        }
        parts.push('<rect x="' + n(x) + '" y="' + n(y) + '" width="' + n(w) + '" height="' + n(h) + '"' + style(fill) + '/>');
      },
      poly(points, s) {
        const d = points.map((p) => n(p[0]) + ',' + n(p[1])).join(' ');
        parts.push('<' + (s.closed ? 'polygon' : 'polyline') + ' points="' + d + '"' + style(s) + '/>');
      },
      text(x, y, str, s) {
        const anchor = s.align === 'center' ? 'middle' : s.align === 'right' ? 'end' : 'start';
        parts.push('<text x="' + n(x) + '" y="' + n(y) + '" dominant-baseline="central" text-anchor="' + anchor +
          '" font-family="system-ui, sans-serif" font-size="' + parseInt(s.font || '11px', 10) + '"' +
          (s.font && s.font.indexOf('italic') >= 0 ? ' font-style="italic"' : '') +
          ' fill="' + (s.fill || '#222') + '">' + escapeXml(str) + '</text>');
      },
      clip(x, y, w, h) {
        const id = 'c' + defs.length;
        defs.push('<clipPath id="' + id + '"><rect x="' + n(x) + '" y="' + n(y) + '" width="' + n(w) + '" height="' + n(h) + '"/></clipPath>');
        parts.push('<g clip-path="url(#' + id + ')">');
      },
      unclip() {
        parts.push('</g>');
      },
    };
  }

  // ---- Layout ----
  const treeCanvas = $('tree');
  const trackCanvas = $('tracks');
  const labels = $('labels');
  const scroller = $('scroller');
  const measureCtx = document.createElement('canvas').getContext('2d');
  const LABEL_FONT = '12px system-ui, sans-serif';
  const labelWidth = Math.max(...nodes.map((n) => { measureCtx.font = LABEL_FONT; return measureCtx.measureText(n.name).width; }));
  const TREE_DRAW = Math.min(320, Math.max(120, 28 * Math.log2(rows.length + 1)));
  const TREE_W = Math.ceil(12 + TREE_DRAW + 8 + labelWidth + 14);
  const height = TOP + rows.length * ROW + 24;
  const yOf = (n) => TOP + n.row * ROW + ROW / 2;
  const xOf = (n) => 12 + (n.depth / maxDepth) * TREE_DRAW;
  let trackWidth = 600;

  function drawTree(p, withLabels) {
    for (const n of nodes) {
      if (n === root) continue;
      const parent = nodes[n.parent];
      const selected = state.branch === n;
      const s = { stroke: selected ? '#d35400' : '#555', width: selected ? 3 : 1.2 };
      p.poly([[xOf(parent), yOf(parent)], [xOf(parent), yOf(n)], [xOf(n), yOf(n)]], s);
    }
    for (const n of nodes) {
      p.rect(xOf(n) - 2.5, yOf(n) - 2.5, 5, 5, { fill: n.kind === 'leaf' ? '#222' : '#fff', stroke: '#222' });
      if (withLabels) {
        p.text(xOf(n) + 8, yOf(n), n.name, { font: (n.kind === 'leaf' ? '' : 'italic ') + LABEL_FONT });
        const b = branchByChild.get(n.id);
        if (b) p.text((xOf(nodes[n.parent]) + xOf(n)) / 2, yOf(n) - 8, b.distance.toFixed(3), { font: '10px system-ui', align: 'center', fill: '#555' });
      }
    }
    // The scale: tree depth units per 50 px.
    if (scaled) {
      const unit = maxDepth * 50 / TREE_DRAW;
      const y = height - 10;
      p.poly([[12, y], [62, y]], { stroke: '#333', width: 1.5 });
      p.text(68, y, unit.toPrecision(2), { font: '10px system-ui' });
    }
  }

  // The width of a 10px label, measured once per length of text (the names' glyphs differ little).
  const widthOfLength = [];
  function textWidth(text) {
    const n = text.length;
    if (widthOfLength[n] === undefined) {
      measureCtx.font = '10px system-ui, sans-serif';
      widthOfLength[n] = measureCtx.measureText('n'.repeat(Math.max(1, n))).width;
    }
    return widthOfLength[n];
  }

  function visibleRange(n, from) {
    // Genes with x in [from, to): first index by binary search on x.
    let lo = 0, hi = n.genes.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (n.genes[mid].x < from) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  function drawTracks(p, left, width) {
    const ppg = state.ppg;
    const from = state.x0 - 1, to = state.x0 + width / ppg + 1;
    const X = (x) => left + (x - state.x0) * ppg;
    p.clip(left, 0, width, height);
    for (const n of rows) {
      const y = TOP + n.row * ROW + (ROW - GENE_H) / 2;
      if (n.row % 2 === 1) p.rect(left, TOP + n.row * ROW, width, ROW, { fill: '#fafafa' });
      // Chromosome lines; a circular one closes under itself.
      for (const c of n.chromosomes) {
        if (c.end < from || c.start > to) continue;
        const a = X(c.start), b = X(c.end);
        if (c.circular) {
          p.poly([[a, y + GENE_H], [a, y + GENE_H + 4], [b, y + GENE_H + 4], [b, y + GENE_H]], { stroke: '#999' });
        } else {
          p.poly([[a, y + GENE_H + 2], [b, y + GENE_H + 2]], { stroke: '#bbb' });
        }
      }
      if (ppg >= ARROWS_FROM) {
        for (let k = visibleRange(n, from); k < n.genes.length && n.genes[k].x < to; ++k) {
          const g = n.genes[k];
          const a = X(g.x) + 0.5, b = X(g.x + 1) - 0.5, tip = Math.min(6, (b - a) / 2);
          const pts = g.rev
            ? [[a, y + GENE_H / 2], [a + tip, y], [b, y], [b, y + GENE_H], [a + tip, y + GENE_H]]
            : [[a, y], [b - tip, y], [b, y + GENE_H / 2], [b - tip, y + GENE_H], [a, y + GENE_H]];
          p.poly(pts, { fill: n.colours[k], closed: true });
          if (b - a > textWidth(g.name) + 10) {
            p.text((a + b) / 2, y + GENE_H / 2, g.name, { font: '10px system-ui', align: 'center', fill: n.inks[k] });
          }
        }
      } else {
        let filled = -Infinity;  // the last pixel column drawn: one thin run per column is enough
        for (const run of n.runs) {
          const first = n.genes[run.first], last = n.genes[run.last];
          if (last.x + 1 < from || first.x > to) continue;
          const a = X(first.x), b = X(last.x + 1);
          if (b - a < 1 && Math.floor(a) === filled) continue;
          filled = Math.floor(b);
          const w = Math.max(1, b - a - (b - a > 3 ? 1 : 0));
          const c1 = n.colours[run.first], c2 = n.colours[run.last];
          // A gradient shows the order inside a run; below a few pixels it could not be seen.
          p.rect(a, y, w, GENE_H, c1 === c2 || w < 6 ? { fill: c1 } : { gradient: [c1, c2] });
          if (w < 30) continue;
          const label = run.length > 1 ? first.name + ' … ' + last.name : first.name;
          if (w > textWidth(label) + 8) {
            p.text(a + w / 2, y + GENE_H / 2, label, { font: '10px system-ui', align: 'center', fill: n.inks[run.first] });
          }
        }
      }
      // Marks above the joints, in no colour of the gradient: weak joints filled black, joints
      // added after the search open.
      for (const [list, fill] of [[n.weak, MARK], [n.added, '#fff']]) {
        for (const k of list) {
          const g = n.genes[k];
          if (g.x + 1 < from || g.x + 1 > to) continue;
          const x = X(g.x + 1);
          p.poly([[x - 4, y - 7], [x + 4, y - 7], [x, y - 1]], { fill: fill, stroke: MARK, width: 1, closed: true });
        }
      }
      // The selected gene, in every genome.
      if (state.gene !== null && n.index.has(state.gene)) {
        const g = n.genes[n.index.get(state.gene)];
        const a = X(g.x), w = Math.max(3, ppg);
        p.rect(a - 1, y - 3, w + 2, GENE_H + 6, { stroke: '#000', width: 2 });
      }
      if (hovered !== null && hovered !== state.gene && n.index.has(hovered)) {
        const g = n.genes[n.index.get(hovered)];
        p.rect(X(g.x) - 1, y - 2, Math.max(3, ppg) + 2, GENE_H + 4, { stroke: '#444', width: 1 });
      }
    }
    p.unclip();
  }

  // ---- Drawing on screen ----
  let hovered = null;
  let pending = false;
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    trackWidth = Math.max(200, scroller.clientWidth - TREE_W - 2);
    $('board').style.width = TREE_W + trackWidth + 'px';
    $('board').style.height = height + 'px';
    for (const [canvas, w] of [[treeCanvas, TREE_W], [trackCanvas, trackWidth]]) {
      canvas.width = Math.round(w * dpr);
      canvas.height = Math.round(height * dpr);
      canvas.style.width = w + 'px';
      canvas.style.height = height + 'px';
    }
    trackCanvas.style.left = TREE_W + 'px';
    if (fitted) fit();
    placeLabels();
    redraw();
  }
  function fit() {
    state.ppg = (trackWidth - 16) / widest;
    state.x0 = -8 / state.ppg;
    fitted = true;
  }
  function redraw() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      const drawStarted = performance.now();
      const dpr = window.devicePixelRatio || 1;
      const t = treeCanvas.getContext('2d');
      t.setTransform(dpr, 0, 0, dpr, 0, 0);
      t.clearRect(0, 0, TREE_W, height);
      drawTree(canvasPainter(t), false);
      const c = trackCanvas.getContext('2d');
      c.setTransform(dpr, 0, 0, dpr, 0, 0);
      c.clearRect(0, 0, trackWidth, height);
      drawTracks(canvasPainter(c), 0, trackWidth);
      document.body.dataset.frameMs = (performance.now() - drawStarted).toFixed(1);  // for the benchmark
    });
  }
  function placeLabels() {
    labels.textContent = '';
    for (const n of nodes) {
      const label = document.createElement('div');
      label.className = 'node-label ' + n.kind + (state.node === n ? ' selected' : '');
      label.textContent = n.name;
      label.dataset.node = n.name;
      label.style.left = xOf(n) + 6 + 'px';
      label.style.top = yOf(n) + 'px';
      label.title = n.name + ': ' + n.genome.gene_count + ' genes, ' + n.chromosomes.length + ' chromosome(s)';
      label.addEventListener('click', () => selectNode(n));
      labels.appendChild(label);
      const b = branchByChild.get(n.id);
      if (!b) continue;
      const figure = document.createElement('div');
      figure.className = 'branch-label' + (state.branch === n ? ' selected' : '');
      figure.textContent = b.distance.toFixed(3);
      figure.dataset.branch = n.name;
      figure.title = 'branch ' + nodes[b.parent].name + ' → ' + n.name;
      figure.style.left = (xOf(nodes[n.parent]) + xOf(n)) / 2 + 'px';
      figure.style.top = yOf(n) - 3 + 'px';
      figure.addEventListener('click', () => selectBranch(n));
      labels.appendChild(figure);
    }
  }

  // ---- The panel ----
  const panel = $('panel');
  function h(tag, text, cls) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }
  function chromosomeText(n) {
    return n.genome.chromosomes.map((c) => c.genes.join(' ') + (c.circular ? ' @' : ' $')).join('\n');
  }
  function showNode(n) {
    panel.textContent = '';
    panel.dataset.node = n.name;
    delete panel.dataset.branch;
    panel.appendChild(h('h2', n.name));
    panel.appendChild(h('p', (n.kind === 'leaf' ? 'Species' : 'Ancestor') + ' · ' + n.genome.gene_count + ' genes · ' +
      n.chromosomes.length + ' chromosome(s)'));
    const copy = h('button', 'Copy chromosomes');
    const text = h('pre', chromosomeText(n));
    text.id = 'chromosome-text';
    copy.addEventListener('click', () => {
      const range = document.createRange();
      range.selectNodeContents(text);
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(range);
      if (navigator.clipboard && window.isSecureContext) navigator.clipboard.writeText(text.textContent);
      else document.execCommand('copy');
    });
    panel.appendChild(copy);
    panel.appendChild(text);
    const b = branchByChild.get(n.id);
    if (b) {
      const link = h('button', 'The branch above it');
      link.addEventListener('click', () => selectBranch(n));
      panel.appendChild(link);
    }
  }
  function list(title, items) {
    panel.appendChild(h('h3', title + ' (' + items.length + ')'));
    if (items.length === 0) return;
    const ul = h('ul');
    for (const item of items) ul.appendChild(h('li', item));
    panel.appendChild(ul);
  }
  function showBranch(n) {
    const b = branchByChild.get(n.id);
    panel.textContent = '';
    panel.dataset.branch = n.name;
    delete panel.dataset.node;
    panel.appendChild(h('h2', nodes[b.parent].name + ' → ' + n.name));
    const table = h('table');
    const rowsOf = [['term (distance)', b.distance], ['rearrangements', b.rearrangements], ['indels', b.indels],
      ['genes lost', b.genes_lost.length], ['genes gained', b.genes_gained.length],
      ['adjacencies broken', b.adjacencies_broken], ['adjacencies made', b.adjacencies_made]];
    for (const [k, v] of rowsOf) {
      const tr = h('tr');
      tr.appendChild(h('td', k));
      tr.appendChild(h('td', String(v)));
      table.appendChild(tr);
    }
    panel.appendChild(table);
    // The counters the distance is made of, each with what it counts.
    panel.appendChild(h('h3', 'How the distance counts'));
    const counters = h('table');
    counters.className = 'counters';
    for (const [k, v] of Object.entries(b.counts)) {
      const tr = h('tr');
      const name = h('td', k.replace(/_/g, ' '));
      name.appendChild(h('div', COUNTER_WORDS[k] || ''));
      tr.appendChild(name);
      tr.appendChild(h('td', String(v)));
      counters.appendChild(tr);
    }
    panel.appendChild(counters);
    const more = h('p', 'rearrangements = unmarked pairs − clean cycles + odd ends + marked path corrections; ' +
      'indels = child runs + parent runs. Each counter, with a worked example: ');
    more.className = 'hint';
    const link = h('a', 'docs/distance.md');
    link.href = '#';
    link.id = 'distance-doc';
    link.addEventListener('click', (e) => {
      e.preventDefault();
      showDistanceDoc(n);
    });
    more.appendChild(link);
    panel.appendChild(more);
    list('Genes lost', b.genes_lost);
    list('Genes gained', b.genes_gained);
    list('Adjacencies broken', b.broken_list);
    list('Adjacencies made', b.made_list);
  }
  // docs/distance.md, carried in the page, with a way back to the branch.
  function showDistanceDoc(n) {
    panel.textContent = '';
    const back = h('button', 'Back to the branch');
    back.addEventListener('click', () => showBranch(n));
    panel.appendChild(back);
    const doc = h('pre', DATA.distance_doc);
    doc.className = 'doc';
    panel.appendChild(doc);
  }
  function showGene(name) {
    panel.textContent = '';
    panel.dataset.gene = name;
    delete panel.dataset.node;
    delete panel.dataset.branch;
    panel.appendChild(h('h2', labelOf(name)));
    const ul = h('ul');
    for (const n of rows) {
      const k = n.index.get(name);
      if (k === undefined) {
        ul.appendChild(h('li', n.name + ': absent', 'absent'));
        continue;
      }
      const g = n.genes[k];
      ul.appendChild(h('li', n.name + ': ' + (g.rev ? '−' : '+') + ', chromosome ' + (g.chr + 1) + ', position ' + (g.pos + 1)));
    }
    panel.appendChild(ul);
  }

  // ---- Selection and the URL fragment ----
  function writeFragment() {
    const p = new URLSearchParams();
    if (state.gene !== null) p.set('gene', state.gene);
    if (state.node) p.set('node', state.node.name);
    if (state.branch) p.set('branch', state.branch.name);
    if (state.ref !== root) p.set('ref', state.ref.name);
    if (painted) p.set('paint', painted.name);
    if (!fitted) {
      p.set('zoom', state.ppg.toPrecision(4));
      p.set('x', state.x0.toFixed(1));
    }
    const text = p.toString();
    if (('#' + text) !== location.hash && !(text === '' && location.hash === '')) {
      history.replaceState(null, '', text ? '#' + text : location.pathname + location.search);
    }
  }
  function selectNode(n) {
    state.node = n;
    state.branch = null;
    showNode(n);
    placeLabels();
    writeFragment();
    redraw();
  }
  function selectBranch(n) {
    state.branch = n;
    state.node = null;
    showBranch(n);
    placeLabels();
    writeFragment();
    redraw();
  }
  // A gene by its family's ID or by its readable name (a suggestion "OG1 (KRT8)" too): exact, then
  // in any case, then the first that starts so.
  function findGene(text) {
    let t = text.trim().replace(/^[+-]/, '');
    const bracket = t.match(/^(\S+) \(.*\)$/);
    if (bracket) t = bracket[1];
    if (!t) return null;
    if (allGenes.has(t)) return t;
    if (byReadable.has(t)) return byReadable.get(t);
    const lower = t.toLowerCase();
    for (const g of allGenes) if (g.toLowerCase() === lower) return g;
    for (const [name, g] of byReadable) if (name.toLowerCase() === lower) return g;
    for (const g of allGenes) if (g.toLowerCase().startsWith(lower)) return g;
    for (const [name, g] of byReadable) if (name.toLowerCase().startsWith(lower)) return g;
    return null;
  }
  function selectGene(name, centre) {
    state.gene = name;
    showGene(name);
    if (centre) {
      const n = state.ref.index.has(name) ? state.ref : rows.find((m) => m.index.has(name));
      if (n) {
        const g = n.genes[n.index.get(name)];
        if (state.ppg < 40) state.ppg = 48;
        state.x0 = Math.max(-8 / state.ppg, g.x + 0.5 - trackWidth / 2 / state.ppg);
        fitted = false;
        scroller.scrollTop = Math.max(0, yOf(n) - scroller.clientHeight / 2);
      }
    }
    $('status').textContent = '';
    writeFragment();
    redraw();
  }
  const allGenes = new Set();
  for (const n of nodes) for (const g of n.genes) allGenes.add(g.name);
  // Readable family names (from genes.tsv), and the families by them: the first family in byte
  // order for a name that several share.
  const readable = new Map(Object.entries(DATA.gene_names || {}));
  const byReadable = new Map();
  for (const g of [...allGenes].sort()) {
    const name = readable.get(g);
    if (name !== undefined && !byReadable.has(name)) byReadable.set(name, g);
  }
  const labelOf = (g) => (readable.has(g) ? g + ' (' + readable.get(g) + ')' : g);
  // The search's suggestions, made when the box is first used: thousands of options slow the load.
  $('search').addEventListener('focus', () => {
    const names = $('gene-names');
    if (names.childElementCount > 0) return;
    for (const g of [...allGenes].sort()) {
      const o = document.createElement('option');
      o.value = labelOf(g);
      names.appendChild(o);
    }
  }, { once: true });
  $('search').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    const found = findGene(e.target.value);
    if (found === null) $('status').textContent = 'no gene "' + e.target.value + '"';
    else selectGene(found, true);
  });
  $('search').addEventListener('change', (e) => {
    const found = findGene(e.target.value);
    if (found !== null && found !== state.gene) selectGene(found, true);
  });
  const refSelect = $('reference');
  for (const n of rows) {
    const o = document.createElement('option');
    o.value = n.name;
    o.textContent = n.name;
    refSelect.appendChild(o);
  }
  refSelect.addEventListener('change', () => {
    setReference(nodeByName.get(refSelect.value));
    writeFragment();
    redraw();
  });
  $('fit').addEventListener('click', () => {
    fit();
    writeFragment();
    redraw();
  });
  function readFragment() {
    const p = new URLSearchParams(location.hash.slice(1));
    const ref = nodeByName.get(p.get('ref') || '') || root;
    setReference(ref);
    refSelect.value = ref.name;
    if (p.has('zoom') && p.has('x')) {
      const z = parseFloat(p.get('zoom')), x = parseFloat(p.get('x'));
      if (z > 0 && isFinite(z) && isFinite(x)) {
        state.ppg = z;
        state.x0 = x;
        fitted = false;
      }
    }
    state.node = null;
    state.branch = null;
    const gene = p.has('gene') ? findGene(p.get('gene')) : null;
    if (gene !== null) selectGene(gene, !p.has('zoom'));
    else if (p.has('gene')) $('status').textContent = 'no gene "' + p.get('gene') + '"';
    const node = nodeByName.get(p.get('node') || '');
    const branch = nodeByName.get(p.get('branch') || '');
    if (node) selectNode(node);
    if (branch && branchByChild.has(branch.id)) selectBranch(branch);
    const paintBy = nodeByName.get(p.get('paint') || '');
    showPainting(paintBy && paintBy.kind !== 'leaf' ? paintBy : null);
    placeLabels();
  }

  // ---- Pointer: hover, drag to pan, wheel to zoom, click ----
  const tooltip = $('tooltip');
  function geneAt(e) {
    const r = trackCanvas.getBoundingClientRect();
    const mx = e.clientX - r.left, my = e.clientY - r.top;
    const row = Math.floor((my - TOP) / ROW);
    if (row < 0 || row >= rows.length) return null;
    const n = rows[row];
    const x = Math.floor(state.x0 + mx / state.ppg);
    const k = visibleRange(n, x);
    if (k >= n.genes.length || n.genes[k].x !== x) return null;
    return { node: n, k: k };
  }
  let drag = null;
  trackCanvas.addEventListener('mousedown', (e) => {
    drag = { x: e.clientX, x0: state.x0, moved: false };
    trackCanvas.classList.add('dragging');
  });
  window.addEventListener('mouseup', (e) => {
    if (!drag) return;
    trackCanvas.classList.remove('dragging');
    const moved = drag.moved;
    drag = null;
    if (moved) {
      writeFragment();
      return;
    }
    const hit = geneAt(e);
    if (hit) selectGene(hit.node.genes[hit.k].name, false);
  });
  trackCanvas.addEventListener('mousemove', (e) => {
    if (drag) {
      const dx = e.clientX - drag.x;
      if (Math.abs(dx) > 3) drag.moved = true;
      state.x0 = drag.x0 - dx / state.ppg;
      fitted = false;
      redraw();
      return;
    }
    const hit = geneAt(e);
    const name = hit ? hit.node.genes[hit.k].name : null;
    if (name !== hovered) {
      hovered = name;
      redraw();
    }
    if (!hit) {
      tooltip.hidden = true;
      return;
    }
    const n = hit.node, g = n.genes[hit.k], c = n.chromosomes[g.chr];
    let text = labelOf(g.name) + '  (' + (g.rev ? 'reverse, −' : 'forward, +') + ')\n' + n.name + ': chromosome ' + (g.chr + 1) +
      ' of ' + n.chromosomes.length + (c.circular ? ' (circular)' : ' (linear)') + ', position ' + (g.pos + 1) + ' of ' + c.size;
    const after = jointSupport(n, hit.k);
    const before = hit.k > 0 && n.genes[hit.k - 1].chr === g.chr ? jointSupport(n, hit.k - 1) : null;
    const origin = (s) => (s.added ? ', added by the completion' : '');
    if (before) text += '\njoint before: ' + before.count + '/' + before.total + origin(before);
    if (after) text += '\njoint after: ' + after.count + '/' + after.total + origin(after);
    tooltip.textContent = text;
    tooltip.hidden = false;
    tooltip.style.left = Math.min(window.innerWidth - 370, e.clientX + 14) + 'px';
    tooltip.style.top = e.clientY + 16 + 'px';
  });
  trackCanvas.addEventListener('mouseleave', () => {
    tooltip.hidden = true;
    if (hovered !== null) {
      hovered = null;
      redraw();
    }
  });
  trackCanvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    const r = trackCanvas.getBoundingClientRect();
    const mx = e.clientX - r.left;
    const at = state.x0 + mx / state.ppg;
    const min = (trackWidth - 16) / widest / 2;
    state.ppg = Math.min(80, Math.max(min, state.ppg * Math.exp(-e.deltaY * 0.0015)));
    state.x0 = at - mx / state.ppg;
    fitted = false;
    redraw();
    clearTimeout(trackCanvas.fragmentTimer);
    trackCanvas.fragmentTimer = setTimeout(writeFragment, 300);
  }, { passive: false });
  treeCanvas.addEventListener('click', (e) => {
    // The branch whose horizontal line is nearest, within a few pixels.
    const r = treeCanvas.getBoundingClientRect();
    const mx = e.clientX - r.left, my = e.clientY - r.top;
    for (const n of nodes) {
      if (n === root) continue;
      const a = xOf(nodes[n.parent]), b = xOf(n);
      if (Math.abs(my - yOf(n)) < 6 && mx >= a - 3 && mx <= b + 3) {
        selectBranch(n);
        return;
      }
    }
  });
  window.addEventListener('hashchange', () => {
    readFragment();
    redraw();
  });
  window.addEventListener('resize', layout);

  // ---- The painting: the species' chromosomes coloured by an ancestor's (as 'ancestral paint') ----
  // Twenty colours told apart, then the same twenty striped.
  const PALETTE = ['#e6194b', '#3cb44b', '#ffe119', '#4363d8', '#f58231', '#911eb4', '#42d4f4', '#f032e6',
    '#bfef45', '#fabed4', '#469990', '#dcbeff', '#9a6324', '#fffac8', '#800000', '#aaffc3', '#808000', '#ffd8b1',
    '#000075', '#2f4f4f'];
  const paletteOf = (k) => PALETTE[(k - 1) % PALETTE.length];
  const stripedOf = (k) => Math.floor((k - 1) / PALETTE.length) % 2 === 1;
  // The stretches of every leaf contiguous and collinear in it and the ancestor, over the genes
  // both hold: { leaf, chr, from, to (gene positions on the leaf's chromosome), ancestral, reversed }.
  function segmentsOf(a) {
    const where = new Map();
    a.genome.chromosomes.forEach((c, ci) => c.genes.forEach((g, k) =>
      where.set(g.slice(1), { chr: ci + 1, pos: k, sign: g[0] === '-' ? -1 : 1 })));
    const out = [];
    for (const leaf of nodes.filter((n) => n.kind === 'leaf')) {
      const held = new Set(leaf.genes.map((g) => g.name));
      const rank = new Map();
      for (const c of a.genome.chromosomes) {
        let k = 0;
        for (const g of c.genes) if (held.has(g.slice(1))) rank.set(g.slice(1), k++);
      }
      leaf.genome.chromosomes.forEach((c, ci) => {
        let open = null, previous = null;
        c.genes.forEach((g, k) => {
          const name = g.slice(1), at = where.get(name);
          if (!at) return;
          const relative = (g[0] === '-' ? -1 : 1) * at.sign;
          const continues = open && relative === open.direction && at.chr === where.get(previous).chr &&
            rank.get(name) === rank.get(previous) + relative;
          if (!continues) {
            if (open) out.push(open);
            open = { leaf: leaf, chr: ci, from: k, to: k, ancestral: at.chr, reversed: relative < 0, direction: relative };
          }
          open.to = k;
          previous = name;
        });
        if (open) out.push(open);
      });
    }
    return out;
  }
  function paintingSvg(a) {
    const leaves = rows.filter((n) => n.kind === 'leaf');
    const chromosomes = a.genome.chromosomes;
    let longest = 1, most = 1, widestName = 1;
    for (const leaf of leaves) {
      for (const c of leaf.genome.chromosomes) longest = Math.max(longest, c.genes.length);
      most = Math.max(most, leaf.genome.chromosomes.length);
      widestName = Math.max(widestName, leaf.name.length);
    }
    const BAR = 14, HIGH = 180, PITCH = 26, nameWidth = Math.max(80, widestName * 7) + 14;
    const width = Math.max(640, 32 + nameWidth + most * PITCH);
    const perLine = Math.max(1, Math.floor((width - 32) / 104));
    const legendTop = 68, top = legendTop + 18 * Math.ceil(chromosomes.length / perLine) + 24;
    const rowHeight = HIGH + 36;
    const height = top + rowHeight * leaves.length + 16;
    const parts = [];
    const swatch = (x, y, w, h, k) => {
      parts.push('<rect x="' + x + '" y="' + y + '" width="' + w + '" height="' + h + '" fill="' + paletteOf(k) + '"/>');
      if (stripedOf(k)) parts.push('<rect x="' + x + '" y="' + y + '" width="' + w + '" height="' + h + '" fill="url(#stripes)"/>');
    };
    const text = (x, y, str, attrs) => parts.push('<text x="' + x + '" y="' + y + '" ' + attrs + '>' + escapeXml(str) + '</text>');
    text(16, 22, 'The species\' chromosomes painted by those of ' + a.name + ' (' + chromosomes.length + ' chromosomes)',
      'font-size="14" font-weight="bold"');
    text(16, 36, 'Each stretch contiguous and collinear in both takes its ancestral chromosome\'s colour;',
      'font-size="10" fill="#444"');
    text(16, 48, 'a black edge: it reads the other way there; a white line: where two meet;', 'font-size="10" fill="#444"');
    text(16, 60, 'grey: genes the ancestor lacks; every gene the same length.', 'font-size="10" fill="#444"');
    chromosomes.forEach((c, k) => {
      const x = 16 + 104 * (k % perLine), y = legendTop + 18 * Math.floor(k / perLine);
      swatch(x, y, 12, 12, k + 1);
      text(x + 16, y + 10, (k + 1) + ': ' + c.genes.length + ' genes', 'font-size="10"');
    });
    const segments = segmentsOf(a);
    leaves.forEach((leaf, i) => {
      const rowTop = top + rowHeight * i;
      text(16, rowTop + HIGH / 2, leaf.name, 'font-size="11" font-weight="bold" class="paint-species"');
      const barX = (ci) => 16 + nameWidth + PITCH * ci + (PITCH - BAR) / 2;
      leaf.genome.chromosomes.forEach((c, ci) => {
        const h = HIGH * c.genes.length / longest;
        parts.push('<rect x="' + barX(ci) + '" y="' + rowTop + '" width="' + BAR + '" height="' + h + '" fill="#e4e4e4"/>');
        text(barX(ci) + BAR / 2, rowTop + h + 11, String(ci + 1), 'font-size="8" text-anchor="middle"');
      });
      for (const s of segments) {
        if (s.leaf !== leaf) continue;
        const y0 = rowTop + HIGH * s.from / longest, h = Math.max(0.8, HIGH * (s.to + 1 - s.from) / longest);
        swatch(barX(s.chr), y0, BAR, h, s.ancestral);
        if (s.reversed) parts.push('<rect x="' + (barX(s.chr) + BAR - 3) + '" y="' + y0 + '" width="3" height="' + h + '" fill="#111"/>');
        // A white line where a stretch begins, so that two of one colour are told apart.
        if (y0 > rowTop) parts.push('<line x1="' + barX(s.chr) + '" y1="' + y0 + '" x2="' + (barX(s.chr) + BAR) + '" y2="' + y0 + '" stroke="white" stroke-width="0.8"/>');
      }
      leaf.genome.chromosomes.forEach((c, ci) => {
        parts.push('<rect x="' + barX(ci) + '" y="' + rowTop + '" width="' + BAR + '" height="' + (HIGH * c.genes.length / longest) +
          '" fill="none" stroke="#444" stroke-width="0.8" rx="2"/>');
      });
    });
    return '<svg xmlns="http://www.w3.org/2000/svg" width="' + width + '" height="' + height + '" viewBox="0 0 ' + width + ' ' +
      height + '" font-family="system-ui, sans-serif"><defs><pattern id="stripes" width="6" height="6" patternUnits="userSpaceOnUse" ' +
      'patternTransform="rotate(45)"><rect width="2.5" height="6" fill="white" fill-opacity="0.75"/></pattern></defs>' +
      '<rect width="100%" height="100%" fill="white"/>' + parts.join('') + '</svg>';
  }
  const paintSelect = $('paint');
  for (const n of rows.filter((m) => m.kind !== 'leaf')) {
    const o = document.createElement('option');
    o.value = n.name;
    o.textContent = n.name;
    paintSelect.appendChild(o);
  }
  let painted = null;  // the ancestor painted by, or null for the genomes' view
  function showPainting(n) {
    painted = n;
    paintSelect.value = n ? n.name : '';
    $('painting').hidden = !n;
    scroller.hidden = !!n;
    $('painting').innerHTML = n ? paintingSvg(n) : '';
  }
  paintSelect.addEventListener('change', () => {
    showPainting(nodeByName.get(paintSelect.value) || null);
    writeFragment();
    if (!painted) layout();
  });

  // ---- Saving the view ----
  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    setTimeout(() => {
      URL.revokeObjectURL(a.href);
      a.remove();
    }, 1000);
  }
  function svgText() {
    if (painted) return paintingSvg(painted) + '\n';
    const width = TREE_W + trackWidth;
    const p = svgPainter();
    p.rect(0, 0, width, height, { fill: '#fff' });
    drawTree(p, true);
    drawTracks(p, TREE_W, trackWidth);
    return '<svg xmlns="http://www.w3.org/2000/svg" width="' + width + '" height="' + height + '" viewBox="0 0 ' + width +
      ' ' + height + '"><defs>' + p.defs.join('') + '</defs>' + p.parts.join('') + '</svg>\n';
  }
  function pngCanvas() {
    const dpr = 2;
    const canvas = document.createElement('canvas');
    canvas.width = (TREE_W + trackWidth) * dpr;
    canvas.height = height * dpr;
    const ctx = canvas.getContext('2d');
    ctx.scale(dpr, dpr);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, TREE_W + trackWidth, height);
    const p = canvasPainter(ctx);
    drawTree(p, true);
    drawTracks(p, TREE_W, trackWidth);
    return canvas;
  }
  $('save-svg').addEventListener('click', () => download(new Blob([svgText()], { type: 'image/svg+xml' }), 'ancestral-view.svg'));
  $('save-png').addEventListener('click', () => {
    if (!painted) {
      pngCanvas().toBlob((b) => download(b, 'ancestral-view.png'), 'image/png');
      return;
    }
    // The painting is SVG already: drawn at twice its size through an image.
    const text = paintingSvg(painted);
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = image.width * 2;
      canvas.height = image.height * 2;
      canvas.getContext('2d').drawImage(image, 0, 0, canvas.width, canvas.height);
      canvas.toBlob((b) => download(b, 'ancestral-painting.png'), 'image/png');
    };
    image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(text);
  });

  // ---- Start ----
  $('title').textContent = 'ancestral · ' + nodes.filter((n) => n.kind === 'leaf').length + ' species, ' +
    allGenes.size + ' genes · cost ' + DATA.assignment_cost_text + (supportTotal ? ' · weak joints (< ' + WEAK * 100 +
    '% of ' + supportTotal + ' settings) marked ▼' : '') + (anyAdded ? ' · joints added after the search marked ▽' : '');
  readFragment();
  layout();
  requestAnimationFrame(() => {
    document.body.dataset.ready = String(Math.round(performance.now() - started));
  });
  // For tests and the console.
  window.ancestralView = { state: state, svgText: svgText, pngCanvas: pngCanvas, selectGene: selectGene,
    segmentsOf: (name) => segmentsOf(nodeByName.get(name)) };
})();
