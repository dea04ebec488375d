// The library page's view of one game (#detail), opened from its row and at
// #game=<key>, so that it can be bookmarked; Back closes it. It shows the
// setup, APM over time (drawn by Chart.js), the build orders side by side,
// the heroes with their skills, one timeline of chat, leaves and hero
// levels, and where to find the replay in the game.
//
// What the table's data lacks comes from library-games/<shard>.js, a plain
// script written by Quorvel that calls quorvelGame(key, view, chat) for each
// of its games; it is loaded when a view opens (and all of them once the
// search box is used, to search the chat). Every text from a replay reaches
// the page through textContent, never as HTML.
(function () {
  'use strict';
  var P = window.QuorvelPage;
  if (!P) return;
  var el = P.el, add = P.add, clear = P.clear, clock = P.clock;

  // view: {p: [{i: player id, b: [second, index into k, ...], bx: orders
  //   left out, a: [actions per minute], h: [[hero id, name, [second,
  //   skill id, skill name, ...]]]}], k: [[id, name, kind]]}
  // chat: [second, sender's name, to, text, ...], and chatLeft: the
  // messages beyond those, not kept
  var KINDS = ['unit', 'building', 'upgrade', 'item'];
  var KIND_MARKS = ['U', 'B', 'R', 'I'];
  var FIRST = 600;        // seconds of each build order shown at first
  var SPOILER_FREE = 300; // and the only ones shown while spoiler-free
  var PART = 300;         // rows drawn at a time: a long list leaves the page answering
  var COLORS = ['#d33', '#36c', '#2a7', '#c80', '#93c', '#0aa', '#c39', '#777',
    '#6a3', '#a63', '#36a', '#a36'];

  // The games by key, made on first use: a page of 100,000 games opens
  // without it.
  var byKey = null;
  function gameOf(key) {
    if (byKey === null) {
      byKey = Object.create(null);
      P.games.forEach(function (g) { byKey[g.key] = g; });
    }
    return byKey[key];
  }
  var VIEWS = Object.create(null);

  // Called by each line of a shard file.
  window.quorvelGame = function (key, view, chat, chatLeft) {
    key = String(key);
    if (VIEWS[key]) return;
    chat = Array.isArray(chat) ? chat : [];
    VIEWS[key] = { view: view && Array.isArray(view.p) ? view : null, chat: chat, chatLeft: +chatLeft || 0 };
    var g = gameOf(key), words = [];
    for (var k = 3; k < chat.length; k += 4) words.push(String(chat[k]));
    if (g && words.length) {
      g.text += '\n' + words.join('\n').toLowerCase();
      P.textsGrew();
    }
  };

  // ---- Loading shards -----------------------------------------------------------
  var shards = {}, waiting = {};
  function loadShard(n, done) {
    if (shards[n] === 'loaded' || shards[n] === 'failed') { done(); return; }
    (waiting[n] = waiting[n] || []).push(done);
    if (shards[n] === 'loading') return;
    shards[n] = 'loading';
    var s = document.createElement('script');
    s.src = 'library-games/' + (n < 16 ? '0' : '') + n.toString(16) + '.js';
    s.onload = s.onerror = function (e) {
      shards[n] = e.type === 'load' ? 'loaded' : 'failed';
      var w = waiting[n];
      waiting[n] = [];
      w.forEach(function (f) { f(); });
    };
    document.head.appendChild(s);
  }
  var searching = false;
  function searchChat() {
    if (searching) return;
    searching = true;
    document.body.dataset.chat = 'loading';
    var wanted = {};
    P.games.forEach(function (g) { wanted[g.shard] = 1; });
    var queue = Object.keys(wanted), left = queue.length;
    var loaded = function () {
      document.body.dataset.chat = 'loaded';
      P.render();
    };
    if (!left) loaded();
    // A few at a time, so that typing goes on meanwhile.
    var next = function () {
      if (queue.length) loadShard(+queue.shift(), function () { next(); if (--left === 0) loaded(); });
    };
    for (var k = 0; k < 4; ++k) next();
  }

  // ---- Opening and closing, kept in the address ------------------------------------
  var shownKey = null, token = 0, chart = null, pushed = false;
  function $(id) { return document.getElementById(id); }
  function keyInHash() {
    var m = /(?:^#|&)game=([^&]*)/.exec(location.hash);
    if (!m) return null;
    try { return decodeURIComponent(m[1]); } catch (e) { return null; }
  }
  function hashWith(key) {
    var parts = location.hash.replace(/^#/, '').split('&').filter(function (p) {
      return p && p.indexOf('game=') !== 0;
    });
    if (key !== null) parts.push('game=' + encodeURIComponent(key));
    return parts.length ? '#' + parts.join('&') : '';
  }
  function open(g) {
    var wasShown = shownKey !== null;
    show(g.key); // at once; the hash change that follows finds it shown
    if (!wasShown) {
      pushed = true;
      location.hash = hashWith(g.key); // a new entry: Back closes the view
    } else {
      location.replace(hashWith(g.key));
    }
  }
  function close() {
    if (pushed) history.back(); // the entry open() made
    else location.replace(hashWith(null) || '#');
  }
  function follow() {
    var key = keyInHash();
    if (key === null) {
      pushed = false;
      if (shownKey !== null) hide();
    } else if (key !== shownKey) {
      show(key);
    }
  }
  function hide() {
    ++token;
    shownKey = null;
    if (chart) { chart.destroy(); chart = null; }
    clear($('detail'));
    $('detail').hidden = true;
    P.markOpen(-1);
  }

  // ---- Drawing ------------------------------------------------------------------------
  var pending = 0;
  function partDone(box) { if (--pending === 0) box.dataset.state = 'ready'; }
  // Draws the items by draw(item) into target, PART at a time.
  function inParts(box, items, draw, target) {
    var my = token, k = 0;
    ++pending;
    (function step() {
      if (my !== token) return;
      var rows = document.createDocumentFragment();
      for (var n = 0; n < PART && k < items.length; ++n, ++k) rows.appendChild(draw(items[k]));
      target.appendChild(rows);
      if (k < items.length) setTimeout(step, 0);
      else partDone(box);
    })();
  }
  function name(i) { var n = P.names[i]; return n === undefined ? '?' : n; }
  function heroName(h) { return h[1] && h[1] !== h[0] ? String(h[1]) : P.heroes[h[0]] || String(h[0]); }
  function raceText(p) {
    var race = P.races[p.race] || '?';
    return p.race === 0 && p.detected > 0 ? race + ', played ' + P.races[p.detected] : race;
  }

  function show(key) {
    var my = ++token;
    shownKey = key;
    if (chart) { chart.destroy(); chart = null; }
    var box = $('detail');
    clear(box);
    box.hidden = false;
    box.dataset.state = 'loading';
    pending = 1;
    var button = add(box, el('button', 'Close', 'close'));
    button.type = 'button';
    button.onclick = close;
    var g = gameOf(key);
    if (!g) {
      add(box, el('p', 'This library has no such game.', 'muted'));
      P.markOpen(-1);
      partDone(box);
      return;
    }
    P.markOpen(g.i);
    setup(box, g);
    var rest = add(box, el('div', 'Loading the game\u2026', 'muted'));
    loadShard(g.shard, function () {
      if (my !== token) return;
      clear(rest);
      rest.className = '';
      details(box, rest, g, VIEWS[key]);
      partDone(box);
    });
  }

  // Players, races, map, date: what spoiler-free shows, and the result that it hides.
  function setup(box, g) {
    add(box, el('h2', g.date + ' \u2014 ' + g.map.shown)).title = g.map.full;
    var info = add(box, el('p'));
    add(info, el('span', P.types[g.type] || ''));
    if (!g.complete)
      add(info, el('span', 'incomplete replay: the file ends before the game does, this shows what was read', 'tag incomplete'));
    add(info, el('span', ', length ' + clock(g.len), 'spoiler'));
    add(info, el('span', g.win >= 0 ? ', won by ' + P.winners(g).join(', ') : ', winner unknown', 'spoiler'));
    var table = add(box, el('table', null, 'players'));
    var head = add(add(table, el('thead')), el('tr'));
    [['Player'], ['Team'], ['Race'], ['APM', 'spoiler'], ['Heroes', 'spoiler'], ['Left at', 'spoiler'],
      ['Result', 'spoiler']].forEach(function (h) { add(head, el('th', h[0], h[1])); });
    var body = add(table, el('tbody'));
    g.players.forEach(function (p, k) {
      var tr = add(body, el('tr'));
      add(add(tr, el('td')), el('span', name(p.name), 'who c' + (k % COLORS.length)));
      add(tr, el('td', p.team + 1));
      add(tr, el('td', raceText(p)));
      add(tr, el('td', p.apm, 'n spoiler'));
      add(tr, el('td', p.heroes.map(function (h) { return (P.heroes[h.id] || h.id) + ' ' + h.level; }).join(', '), 'spoiler'));
      add(tr, el('td', clock(p.left), 'spoiler'));
      add(tr, el('td', P.results[p.outcome] || (p.result === 4 ? 'left' : '\u2014'), 'spoiler'));
    });
    where(box, g);
  }

  // The copies as the game's replay browser leads to them, and their names
  // only while results may be seen.
  function where(box, g) {
    var section = add(box, el('section', null, 'where'));
    add(section, el('h3', 'Where to find it in the game'));
    g.copies.forEach(function (c) {
      var folders = P.pathText(c.path).split('/');
      var file = folders.pop();
      var line = add(section, el('p'));
      add(line, el('span', (P.replays || []).concat(folders).join(' \u203a ') + ' \u203a ', 'path'));
      add(line, el('span', file.replace(/\.w3g$/i, ''), 'path spoiler'));
      add(line, document.createTextNode(' '));
      P.fileLink(add(line, el('a', 'open the replay file')), c.path);
      if (c.saver >= 0) add(line, el('span', ' saved by ' + name(c.saver), 'muted'));
      add(line, document.createTextNode(' '));
      var copy = add(line, el('button', 'Copy the file name', 'spoiler'));
      copy.type = 'button';
      copy.onclick = function () { copyText(file, copy); };
    });
    if (!P.replays)
      add(section, el('p', 'The path begins at the folder of this page, which lies below no Replays folder.', 'muted'));
  }
  function copyText(text, button) {
    var done = function () {
      button.textContent = 'Copied';
      setTimeout(function () { button.textContent = 'Copy the file name'; }, 1500);
    };
    var fallback = function () {
      var t = add(document.body, el('textarea', null, 'offscreen'));
      t.value = text;
      t.select();
      try { if (document.execCommand('copy')) done(); } catch (e) { /* no clipboard */ }
      document.body.removeChild(t);
    };
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).then(done, fallback);
    else fallback();
  }

  // The build orders on the left, the rest on the right where the window is wide.
  function details(box, rest, g, v) {
    var body = add(rest, el('div', null, 'view-body'));
    var left = add(body, el('div')), right = add(body, el('div'));
    if (!v || !v.view) {
      add(left, el('p', 'This game\u2019s build orders and APM are not read yet: run quorvel-replay library.', 'muted'));
    } else {
      builds(box, left, g, v.view);
      apmChart(right, g, v.view);
      heroes(right, g, v.view);
    }
    timeline(box, right, g, v);
  }

  function apmChart(rest, g, view) {
    var section = add(rest, el('section', null, 'spoiler'));
    add(section, el('h3', 'APM over time'));
    var minutes = 0;
    view.p.forEach(function (p) { minutes = Math.max(minutes, (p.a || []).length); });
    var frame = add(section, el('div', null, 'apm-chart'));
    var canvas = add(frame, el('canvas'));
    if (typeof window.Chart !== 'function') { add(frame, el('p', 'The chart could not be drawn.', 'muted')); return; }
    var labels = [];
    for (var m = 0; m < minutes; ++m) labels.push(m);
    chart = new window.Chart(canvas, {
      type: 'line',
      data: {
        labels: labels,
        datasets: view.p.map(function (p, k) {
          var pl = g.players[k];
          return {
            label: pl ? name(pl.name) : 'player ' + p.i, data: (p.a || []).slice(),
            borderColor: COLORS[k % COLORS.length], backgroundColor: COLORS[k % COLORS.length],
            pointRadius: 1, borderWidth: 2, tension: 0.2
          };
        })
      },
      options: {
        animation: false, responsive: true, maintainAspectRatio: false,
        interaction: { mode: 'index', intersect: false },
        scales: {
          x: { title: { display: true, text: 'minute of game time' } },
          y: { beginAtZero: true, title: { display: true, text: 'actions' } }
        }
      }
    });
  }

  function builds(box, rest, g, view) {
    var section = add(rest, el('section'));
    add(section, el('h3', 'Build orders'));
    var columns = add(section, el('div', null, 'builds'));
    var later = 0;
    view.p.forEach(function (p, k) {
      var pl = g.players[k];
      var column = add(columns, el('div', null, 'build-column'));
      add(column, el('h4', (pl ? name(pl.name) + ' (' + raceText(pl) + ')' : 'player ' + p.i), 'c' + (k % COLORS.length)));
      var table = add(column, el('table', null, 'build'));
      table.dataset.player = p.i;
      var body = add(table, el('tbody'));
      var b = Array.isArray(p.b) ? p.b : [], orders = [];
      for (var n = 0; n + 1 < b.length; n += 2) {
        orders.push([b[n], b[n + 1]]);
        if (b[n] >= FIRST) ++later;
      }
      if (!orders.length) add(column, el('p', 'No orders.', 'muted'));
      if (p.bx > 0) add(column, el('p', p.bx + ' more orders not kept.', 'muted spoiler'));
      inParts(box, orders, function (o) {
        var known = (view.k || [])[o[1]] || ['?', '?', 0];
        var kind = KINDS[known[2]] ? known[2] : 0;
        var tr = el('tr', null, 'k-' + KINDS[kind] + (o[0] >= SPOILER_FREE ? ' spoiler' : '') +
          (o[0] >= FIRST ? ' later' : ''));
        add(tr, el('td', clock(o[0]), 'n'));
        add(tr, el('td', KIND_MARKS[kind], 'kind')).title = KINDS[kind];
        add(tr, el('td', known[1])).title = known[0];
        return tr;
      }, body);
    });
    if (later) {
      var more = add(section, el('button', 'Show the orders after 10:00 (' + later + ')', 'spoiler'));
      more.type = 'button';
      more.onclick = function () {
        columns.classList.toggle('all');
        more.textContent = columns.classList.contains('all') ? 'Show the first ten minutes only'
          : 'Show the orders after 10:00 (' + later + ')';
      };
    }
  }

  function heroes(rest, g, view) {
    var section = add(rest, el('section', null, 'spoiler'));
    add(section, el('h3', 'Heroes'));
    var any = false;
    view.p.forEach(function (p, k) {
      var pl = g.players[k];
      (p.h || []).forEach(function (h) {
        any = true;
        var line = add(section, el('div', null, 'hero'));
        line.dataset.player = p.i;
        add(line, el('b', (pl ? name(pl.name) : 'player ' + p.i) + ': ' + heroName(h)));
        var list = add(line, el('ol', null, 'skills'));
        var s = h[2] || [];
        for (var n = 0; n + 2 < s.length; n += 3) {
          var li = add(list, el('li'));
          add(li, el('span', s[n + 2]));
          add(li, el('span', ' ' + clock(s[n]), 'muted'));
        }
      });
    });
    if (!any) add(section, el('p', 'No heroes.', 'muted'));
  }

  // Chat, leaves and hero levels, in the order of game time.
  function timeline(box, rest, g, v) {
    var section = add(rest, el('section', null, 'spoiler'));
    add(section, el('h3', 'Timeline: chat, leaves, hero levels'));
    var events = [], k;
    var chat = v ? v.chat : [];
    for (k = 0; k + 3 < chat.length; k += 4)
      events.push({ t: +chat[k], who: String(chat[k + 1]), what: String(chat[k + 3]), to: P.to[chat[k + 2]] || '?', kind: 'chat' });
    g.players.forEach(function (p) {
      events.push({ t: p.left, who: name(p.name), what: 'left the game', kind: 'leave' });
    });
    if (v && v.view) v.view.p.forEach(function (p, n) {
      var pl = g.players[n];
      (p.h || []).forEach(function (h) {
        var s = h[2] || [];
        for (var j = 0; j + 2 < s.length; j += 3)
          events.push({ t: s[j], who: pl ? name(pl.name) : '?', what: heroName(h) + ' level ' + (j / 3 + 1) + ': ' + s[j + 2], kind: 'level' });
      });
    });
    events.sort(function (a, b) { return a.t - b.t; }); // stable: chat, leaves, levels at one time
    if (!chat.length) add(section, el('p', 'No chat.', 'muted'));
    var list = add(section, el('div', null, 'timeline chat'));
    if (v && v.chatLeft)
      add(section, el('p', v.chatLeft + ' more message' + (v.chatLeft === 1 ? '' : 's') +
        ' not kept here (quorvel-replay info --full shows every one).', 'muted'));
    inParts(box, events, function (e) {
      var line = el('div', null, 'ev-' + e.kind);
      add(line, el('span', clock(e.t) + ' ', 'muted'));
      if (e.kind === 'chat') {
        add(line, el('span', '[' + e.to + '] ', 'muted'));
        add(line, el('b', e.who + ': '));
      } else {
        add(line, el('b', e.who + ' '));
      }
      add(line, el('span', e.what));
      return line;
    }, list);
  }

  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' && shownKey !== null) close();
  });
  window.addEventListener('hashchange', follow);
  window.QuorvelView = { open: open, close: close, searchChat: searchChat };
  follow();
  if (/(?:^#|&)q=[^&]/.test(location.hash)) searchChat();
})();
