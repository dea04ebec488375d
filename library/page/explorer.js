// The owner's games: whose library it is (several accounts), the record,
// the explorer (my race, the opponent's race, the map, my first hero, the
// opponent's first hero), head-to-head and trends. library.js calls
// QuorvelExplorer with what it shares before it draws the table; every
// number here is a link that filters the table to exactly its games.
//
// Computer players are never owners, opponents or rows of a record; a game
// the owner played against computers only is left out of the record. Texts
// from replays reach the page as text only.
window.QuorvelExplorer = function (api) {
  'use strict';
  var GAMES = api.games, NAMES = api.names, el = api.el, add = api.add, clear = api.clear;
  function $(id) { return document.getElementById(id); }
  var LEVELS = ['My race', 'Opponent\u2019s race', 'Map', 'My first hero', 'Opponent\u2019s first hero'];

  // ---- Whose library -------------------------------------------------------------
  // Accounts are names without regard to case ("Tester" and "tester" are one);
  // a "#1234" tag makes another account.
  function fold(name) { return String(name).toLowerCase(); }
  var played = {}, saved = {}, spelled = {}, replays = 0;
  var playedAs = new Int32Array(NAMES.length), savedAs = new Int32Array(NAMES.length);
  GAMES.forEach(function (g) {
    var k;
    for (k = 0; k < g.players.length; ++k) if (!g.players[k].computer) ++playedAs[g.players[k].name];
    for (k = 0; k < g.copies.length; ++k) if (g.copies[k].saver >= 0) ++savedAs[g.copies[k].saver];
    replays += g.copies.length;
  });
  NAMES.forEach(function (name, i) {
    var k = fold(name);
    if (playedAs[i]) {
      played[k] = (played[k] || 0) + playedAs[i];
      var s = spelled[k] || (spelled[k] = {});
      s[name] = (s[name] || 0) + playedAs[i];
    }
    if (savedAs[i]) saved[k] = (saved[k] || 0) + savedAs[i];
  });
  function shownName(k) {
    var s = spelled[k] || {}, best = null;
    Object.keys(s).forEach(function (n) { if (best === null || s[n] > s[best]) best = n; });
    return best === null ? k : best;
  }
  // By default: every account that played and saved at least a tenth of the
  // replays; else the one that saved most; else the one that played most.
  function defaultOwners() {
    var keys = Object.keys(saved).filter(function (k) { return played[k]; });
    var out = keys.filter(function (k) { return saved[k] * 10 >= replays; });
    var most = function (list, by) {
      return list.sort(function (a, b) { return by[b] - by[a] || (a < b ? -1 : 1); }).slice(0, 1);
    };
    if (!out.length) out = most(keys, saved);
    if (!out.length) out = most(Object.keys(played), played);
    return out.sort();
  }
  var DEFAULT = defaultOwners();
  var owners = [];
  function parseOwners(text) {
    var out = [];
    String(text || '').split(',').forEach(function (n) {
      var k = fold(n.trim());
      if (k && played[k] && out.indexOf(k) < 0) out.push(k);
    });
    return out.sort();
  }
  // The address first, then what was chosen before, then the default.
  function pickOwners() {
    var F = api.filters();
    var chosen = parseOwners(F.me);
    if (!chosen.length) chosen = parseOwners(api.stored('quorvel.me'));
    if (!chosen.length) chosen = DEFAULT.slice();
    owners = chosen;
    var set = {};
    NAMES.forEach(function (n, i) { if (owners.indexOf(fold(n)) >= 0) set[i] = true; });
    api.owners(set);
    var text = owners.map(shownName).join(',');
    api.keep('me', owners.join(',') === DEFAULT.join(',') ? '' : text);
    ++version;
  }
  function setOwners(list) {
    var text = list.map(shownName).join(',');
    api.store('quorvel.me', list.join(',') === DEFAULT.join(',') ? null : text);
    api.keep('me', list.join(',') === DEFAULT.join(',') ? '' : text);
    pickOwners();
    path = [];
    drawAll();
    api.render();
  }
  function drawChooser() {
    var box = $('me');
    clear(box);
    add(box, el('span', 'Me: '));
    // The accounts that saved a hundredth of the replays, the chosen ones and
    // the most played; any other is added by name.
    var list = Object.keys(saved).filter(function (k) { return played[k] && saved[k] * 100 >= replays; });
    owners.forEach(function (k) { if (list.indexOf(k) < 0) list.push(k); });
    Object.keys(played).sort(function (a, b) { return played[b] - played[a] || (a < b ? -1 : 1); })
      .slice(0, 8).forEach(function (k) { if (list.indexOf(k) < 0) list.push(k); });
    list.sort(function (a, b) { return played[b] - played[a] || (a < b ? -1 : 1); });
    list.forEach(function (k) {
      var label = add(box, el('label', null, 'account'));
      var box2 = add(label, el('input'));
      box2.type = 'checkbox';
      box2.value = shownName(k);
      box2.checked = owners.indexOf(k) >= 0;
      box2.onchange = function () {
        var next = owners.filter(function (o) { return o !== k; });
        if (box2.checked) next.push(k);
        if (!next.length) { box2.checked = true; return; } // someone's library
        setOwners(next.sort());
      };
      add(label, el('span', ' ' + shownName(k)));
      add(label, el('span', ' (' + (saved[k] || 0) + ' saved, ' + played[k] + ' played)', 'muted'));
    });
    var more = add(box, el('input'));
    more.id = 'me-add';
    more.setAttribute('list', 'names');
    more.placeholder = 'add an account';
    more.autocomplete = 'off';
    more.onchange = function () {
      var k = fold(more.value.trim());
      if (played[k] && owners.indexOf(k) < 0) setOwners(owners.concat([k]).sort());
    };
  }

  // ---- The owner's games, each with its explorer keys ------------------------------
  var version = 0, mine = [], againstComputers = 0, path = [];
  function heroName(id) { return id ? api.heroes[id] || id : 'no hero'; }
  function racesOf(list) {
    return list.map(function (p) { return api.races[p.played] || '?'; }).sort().join(' + ');
  }
  // The keys of a game of the owner, or null when it is no game of the record.
  function keysOf(g) {
    if (g.kv === version) return g.keys;
    g.kv = version;
    g.keys = null;
    var me = api.meOf(g);
    if (!me) return null;
    var opp = api.opponents(g, me);
    if (!opp.length) return null;
    g.keys = [api.races[me.played] || '?', racesOf(opp), g.map.shown,
      heroName(me.heroes.length ? me.heroes[0].id : ''),
      opp.map(function (p) { return heroName(p.heroes.length ? p.heroes[0].id : ''); }).join(' + ')];
    g.me = me;
    return g.keys;
  }
  function collect() {
    mine = [];
    againstComputers = 0;
    GAMES.forEach(function (g) {
      if (keysOf(g)) mine.push(g);
      else if (api.meOf(g)) ++againstComputers;
    });
  }
  function outcome(g) { return g.me.outcome; }
  function within(g, p) {
    for (var k = 0; k < p.length; ++k) if (g.keys[k] !== p[k]) return false;
    return true;
  }
  // The table's filter: the explorer's entry (F.x, the keys as JSON) and
  // outcome (F.xo).
  api.hooks.match = function (g) {
    var F = api.filters();
    if (!F.x && !F.xo) return true;
    if (!keysOf(g)) return false;
    if (F.xo && outcome(g) !== (F.xo === '?' ? '' : F.xo)) return false;
    if (!F.x) return true;
    if (F.x !== parsed.text) {
      parsed.text = F.x;
      try { parsed.path = JSON.parse(F.x); } catch (e) { parsed.path = null; }
      if (!Array.isArray(parsed.path)) parsed.path = null;
    }
    return parsed.path !== null && within(g, parsed.path);
  };
  var parsed = { text: null, path: null };
  api.hooks.hash = function () {
    var before = owners.join(',');
    pickOwners();
    if (owners.join(',') !== before) { collect(); drawAll(); }
  };

  function tally(list) {
    var t = { n: list.length, W: 0, L: 0, D: 0, U: 0 };
    list.forEach(function (g) { var o = outcome(g); t[o || 'U']++; });
    return t;
  }
  function rate(t) { return t.W + t.L ? Math.round(100 * t.W / (t.W + t.L)) + '%' : '\u2014'; }
  // "10 games: 3–1, 6 unknown"
  function recordText(t) {
    return api.gamesText(t.n) + ': ' + t.W + '\u2013' + t.L + (t.D ? ', ' + t.D + ' drawn' : '') +
      (t.U ? ', ' + t.U + ' unknown' : '');
  }
  function filterTo(p, xo) {
    var f = { x: JSON.stringify(p) };
    if (xo) f.xo = xo;
    api.setFilters(f);
  }
  function numberLink(td, n, p, xo) {
    var a = add(td, el('a', n, 'count'));
    a.href = '';
    a.onclick = function (e) { e.preventDefault(); filterTo(p, xo); };
    return a;
  }

  // ---- The record and the explorer -----------------------------------------------------
  function drawRecord() {
    var t = tally(mine);
    $('record').textContent = recordText(t) +
      (againstComputers ? ' (and ' + api.gamesText(againstComputers) + ' against computers only, not counted)' : '');
  }
  function drawExplorer() {
    var crumbs = $('explorer-crumbs'), head = $('explorer-head'), body = $('explorer');
    clear(crumbs);
    clear(head);
    clear(body);
    var up = add(crumbs, el('a', 'All my games'));
    up.href = '';
    up.onclick = function (e) { e.preventDefault(); path = []; drawExplorer(); };
    path.forEach(function (key, k) {
      add(crumbs, document.createTextNode(' \u203a '));
      var a = add(crumbs, el('a', key));
      a.href = '';
      a.onclick = function (e) { e.preventDefault(); path = path.slice(0, k + 1); drawExplorer(); };
    });
    var level = path.length, groups = {}, order = [];
    mine.forEach(function (g) {
      if (!within(g, path)) return;
      var key = g.keys[level];
      if (!groups[key]) { groups[key] = []; order.push(key); }
      groups[key].push(g);
    });
    order.sort(function (a, b) { return groups[b].length - groups[a].length || (a < b ? -1 : 1); });
    [LEVELS[level], 'games', 'won', 'lost', 'win rate'].forEach(function (h, k) {
      add(head, el('th', h, k >= 2 ? 'spoiler' : ''));
    });
    // One row per entry, and nothing else in #explorer.
    var rows = document.createDocumentFragment();
    order.forEach(function (key) {
      var t = tally(groups[key]), p = path.concat([key]);
      var tr = add(rows, el('tr'));
      tr.dataset.games = t.n;
      tr.dataset.won = t.W;
      tr.dataset.lost = t.L;
      var name = add(tr, el('td'));
      var a = add(name, el('a', key, 'entry'));
      a.href = '';
      a.title = level + 1 < LEVELS.length ? 'By ' + LEVELS[level + 1].toLowerCase() : 'The games';
      a.onclick = function (e) {
        e.preventDefault();
        if (level + 1 < LEVELS.length) { path = p; drawExplorer(); } else filterTo(p, '');
      };
      numberLink(add(tr, el('td', null, 'n')), t.n, p, '');
      numberLink(add(tr, el('td', null, 'n spoiler')), t.W, p, 'W');
      numberLink(add(tr, el('td', null, 'n spoiler')), t.L, p, 'L');
      add(tr, el('td', rate(t) + (t.U ? ' (' + t.U + ' unknown)' : ''), 'n spoiler'));
    });
    body.appendChild(rows);
    $('explorer-none').hidden = order.length > 0;
  }

  // ---- Head-to-head ---------------------------------------------------------------------
  function drawOpponents() {
    if (!$('h2h-box').open) return; // drawn when opened
    var by = {}, box = $('opponents');
    mine.forEach(function (g) {
      var seen = {};
      api.opponents(g, g.me).forEach(function (o) {
        var k = fold(NAMES[o.name]);
        if (!seen[k]) (by[k] || (by[k] = [])).push(g);
        seen[k] = true;
      });
    });
    clear(box);
    var table = add(box, el('table'));
    var head = add(add(table, el('thead')), el('tr'));
    ['opponent', 'games', 'won', 'lost', 'unknown'].forEach(function (h, k) { add(head, el('th', h, k >= 2 ? 'spoiler' : '')); });
    var body = add(table, el('tbody'));
    Object.keys(by).sort(function (a, b) { return by[b].length - by[a].length || (a < b ? -1 : 1); })
      .slice(0, 25).forEach(function (k) {
        var t = tally(by[k]), tr = add(body, el('tr'));
        tr.dataset.games = t.n;
        tr.dataset.won = t.W;
        tr.dataset.lost = t.L;
        var a = add(add(tr, el('td')), el('a', shownName(k), 'opponent'));
        a.href = '';
        a.onclick = function (e) { e.preventDefault(); $('h2h').value = shownName(k); chooseOpponent(); };
        add(tr, el('td', t.n, 'n'));
        add(tr, el('td', t.W, 'n spoiler'));
        add(tr, el('td', t.L, 'n spoiler'));
        add(tr, el('td', t.U, 'n spoiler'));
      });
  }
  // Choosing an opponent filters the table to the owner's games against them.
  function chooseOpponent() {
    var opp = fold($('h2h').value.trim());
    if (played[opp]) api.setFilters({ o: $('h2h').value.trim() });
    drawH2h();
  }
  function drawH2h() {
    var box = $('h2h-result');
    clear(box);
    var opp = fold($('h2h').value.trim());
    if (!played[opp]) return;
    var list = mine.filter(function (g) {
      return api.opponents(g, g.me).some(function (o) { return fold(NAMES[o.name]) === opp; });
    });
    list.sort(function (a, b) { return b.t - a.t; });
    box.textContent = recordText(tally(list)) + (list.length ? '. Last ten: ' : '');
    list.slice(0, 10).forEach(function (g) {
      var o = outcome(g);
      var s = add(box, el('span', o === 'W' ? 'won' : o === 'L' ? 'lost' : o === 'D' ? 'drawn' : 'unknown',
        'tag link ' + (o === 'W' ? 'won' : o === 'L' ? 'lost' : 'unknown')));
      s.title = g.date + ' ' + g.map.shown;
      s.onclick = function () { api.showDetail(g); };
    });
  }

  // ---- Trends: by week or month, a calendar, sessions --------------------------------------
  var chart = null;
  function periodOf(t, by) {
    var d = new Date(t * 1000);
    if (by === 'm') return d.getUTCFullYear() + '-' + (d.getUTCMonth() < 9 ? '0' : '') + (d.getUTCMonth() + 1);
    // The Monday of the week.
    var day = (d.getUTCDay() + 6) % 7;
    return api.dateText(t - day * 86400).slice(0, 10);
  }
  function drawTrends() {
    if (!$('trends-box').open) return; // drawn when opened
    var by = $('trend-by').value, periods = {}, keys = [];
    mine.forEach(function (g) {
      var k = periodOf(g.t, by);
      var p = periods[k];
      if (!p) { p = periods[k] = { n: 0, W: 0, L: 0, apm: 0 }; keys.push(k); }
      p.n++;
      if (g.me.outcome === 'W') p.W++;
      if (g.me.outcome === 'L') p.L++;
      p.apm += g.me.apm;
    });
    keys.sort();
    var spoilers = document.body.classList.contains('no-spoilers');
    var data = {
      labels: keys,
      datasets: [
        { type: 'bar', label: 'games', data: keys.map(function (k) { return periods[k].n; }),
          yAxisID: 'n', backgroundColor: '#2a77' },
        { type: 'line', label: 'win rate %', hidden: spoilers, yAxisID: 'pct', borderColor: '#c44', backgroundColor: '#c44',
          data: keys.map(function (k) { var p = periods[k]; return p.W + p.L ? Math.round(100 * p.W / (p.W + p.L)) : null; }) },
        { type: 'line', label: 'average APM', yAxisID: 'apm', borderColor: '#47c', backgroundColor: '#47c',
          data: keys.map(function (k) { return Math.round(periods[k].apm / periods[k].n); }) }
      ]
    };
    if (window.Chart) {
      if (chart) chart.destroy();
      chart = new window.Chart($('trend-chart'), {
        data: data,
        options: { animation: false, maintainAspectRatio: false,
          scales: {
            n: { position: 'left', beginAtZero: true, title: { display: true, text: 'games' } },
            apm: { position: 'left', beginAtZero: true, grid: { drawOnChartArea: false }, title: { display: true, text: 'APM' } },
            pct: { position: 'right', min: 0, max: 100, grid: { drawOnChartArea: false }, title: { display: true, text: 'win rate %' } }
          } }
      });
    }
    drawCalendar();
    drawSessions();
  }
  // Games per day over the year up to the owner's last game: one cell a day,
  // a week a column.
  function drawCalendar() {
    var box = $('calendar'), days = {}, last = 0;
    clear(box);
    mine.forEach(function (g) {
      var d = g.date.slice(0, 10);
      days[d] = (days[d] || 0) + 1;
      last = Math.max(last, g.t);
    });
    if (!mine.length) return;
    var end = Math.floor(last / 86400) * 86400, start = end - 52 * 7 * 86400;
    start -= ((new Date(start * 1000).getUTCDay() + 6) % 7) * 86400; // a Monday
    var grid = add(box, el('div', null, 'calendar'));
    for (var t = start; t <= end; t += 86400) {
      var d = api.dateText(t).slice(0, 10), n = days[d] || 0;
      var cell = add(grid, el('span', null, 'day c' + (n === 0 ? 0 : n < 3 ? 1 : n < 6 ? 2 : n < 10 ? 3 : 4)));
      cell.title = d + ': ' + api.gamesText(n);
      cell.dataset.day = d;
      cell.dataset.games = n;
    }
  }
  // Sessions: games less than 30 minutes apart (from one's end to the next's
  // start); the latest first.
  function drawSessions() {
    var box = $('sessions'), list = mine.slice().sort(function (a, b) { return a.t - b.t; }), sessions = [];
    clear(box);
    list.forEach(function (g) {
      var s = sessions[sessions.length - 1];
      if (s && g.t - s.end < 1800) { s.games.push(g); s.end = Math.max(s.end, g.t + g.len); }
      else sessions.push({ games: [g], end: g.t + g.len });
    });
    var table = add(box, el('table'));
    var head = add(add(table, el('thead')), el('tr'));
    ['started', 'hours', 'games', 'record'].forEach(function (h, k) { add(head, el('th', h, k === 3 ? 'spoiler' : '')); });
    var body = add(table, el('tbody'));
    sessions.reverse().slice(0, 20).forEach(function (s) {
      var tr = add(body, el('tr', null, 'session'));
      var first = s.games[0];
      add(tr, el('td', first.date));
      add(tr, el('td', ((s.end - first.t) / 3600).toFixed(1), 'n'));
      add(tr, el('td', s.games.length, 'n'));
      var t = tally(s.games);
      add(tr, el('td', t.W + '\u2013' + t.L + (t.U ? ', ' + t.U + ' unknown' : ''), 'spoiler'));
    });
    if (sessions.length > 20) add(box, el('p', 'The latest 20 of ' + sessions.length + ' sessions.', 'muted'));
  }

  function drawAll() {
    collect();
    drawChooser();
    drawRecord();
    drawExplorer();
    drawOpponents();
    drawH2h();
    drawTrends();
  }

  pickOwners();
  $('h2h').addEventListener('change', chooseOpponent);
  $('h2h').addEventListener('input', drawH2h);
  $('trend-by').onchange = drawTrends;
  $('trends-box').addEventListener('toggle', drawTrends);
  $('h2h-box').addEventListener('toggle', drawOpponents);
  $('spoilers').addEventListener('change', drawTrends);
  // Drawn once the table's first rows are on screen.
  window.addEventListener('load', function () {
    setTimeout(function () {
      drawAll();
      document.body.dataset.explorer = 'drawn';
      document.body.dataset.drawnAt = Math.round(performance.now());
    }, 0);
  });
};
