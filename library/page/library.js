// The library page: shows the games of QUORVEL_LIBRARY, written beside this
// file by Quorvel (library-data.js). Nothing is ever asked of a network.
//
// Every text that comes from a replay (player and map names, chat, file
// names) reaches the page through textContent or an attribute value, never
// as HTML.
(function () {
  'use strict';

  // ---- The data -----------------------------------------------------------
  // QUORVEL_LIBRARY = {v: 1, made: "YYYY-MM-DD HH:MM", n: [player names],
  //   m: [map name, or [shown name, full name]], x: replays not yet read,
  //   r: [the folders from the game's replay folder down to this page's],
  //   g: [game...], u: [[path, reason]...]}
  // game: [time (s, local clock as if UTC), length (s), map index, type,
  //   winning team (-1 unknown), complete (1/0), [path, saver name index
  //   (-1 unknown)...], [player...], key, shard]: the game's key and shard
  //   find its view, chat included, in library-games/ (game.js)
  // player: [name index, team, race chosen, race played (-1 unknown), apm,
  //   left at (s), result (0 unknown, 1 won, 2 lost, 3 draw, 4 left),
  //   heroes as "Hpal3Hmkg1"]
  var D = window.QUORVEL_LIBRARY || {};
  var NAMES = D.n || [];
  var MAPS = (D.m || []).map(function (m) {
    return typeof m === 'string' ? { shown: m, full: m } : { shown: m[0], full: m[1] };
  });
  var RACES = ['Random', 'Human', 'Orc', 'Undead', 'Night Elf'];
  var RACE_SHORT = ['Ran', 'Hum', 'Orc', 'Ud', 'NE'];
  var TYPES = ['Ladder', 'Custom', 'Single player', 'Team'];
  var TO = ['all', 'allies', 'observers', 'private'];
  var RESULTS = { W: 'won', L: 'lost', D: 'draw' };
  var HEROES = {
    Hamg: 'Archmage', Hblm: 'Blood Mage', Hmkg: 'Mountain King', Hpal: 'Paladin',
    Obla: 'Blademaster', Ofar: 'Far Seer', Oshd: 'Shadow Hunter', Otch: 'Tauren Chieftain',
    Ucrl: 'Crypt Lord', Udea: 'Death Knight', Udre: 'Dreadlord', Ulic: 'Lich',
    Edem: 'Demon Hunter', Ekee: 'Keeper of the Grove', Emoo: 'Priestess of the Moon', Ewar: 'Warden',
    Nalc: 'Alchemist', Nbrn: 'Dark Ranger', Nbst: 'Beastmaster', Nfir: 'Firelord',
    Nngs: 'Naga Sea Witch', Npbm: 'Pandaren Brewmaster', Nplh: 'Pit Lord', Ntin: 'Tinker'
  };

  function two(n) { return (n < 10 ? '0' : '') + n; }
  function dateText(t) {
    var d = new Date(t * 1000);
    return d.getUTCFullYear() + '-' + two(d.getUTCMonth() + 1) + '-' + two(d.getUTCDate()) +
      ' ' + two(d.getUTCHours()) + ':' + two(d.getUTCMinutes());
  }
  function clock(s) {
    var h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60;
    return (h ? h + ':' + two(m) : m) + ':' + two(s % 60);
  }
  function pathText(p) {
    try { return decodeURIComponent(p); } catch (e) { return p; }
  }

  function decodeGame(a, i) {
    var g = {
      i: i, t: a[0], len: a[1], map: MAPS[a[2]] || { shown: '', full: '' }, type: a[3],
      win: a[4], complete: a[5] === 1, copies: [], players: [], teams: []
    };
    var c = a[6] || [], k;
    for (k = 0; k + 1 < c.length; k += 2) g.copies.push({ path: c[k], saver: c[k + 1] });
    (a[7] || []).forEach(function (p) {
      var heroes = [], re = /([A-Za-z0-9]{4})(\d+)/g, h;
      while ((h = re.exec(p[7] || '')) !== null) heroes.push({ id: h[1], level: +h[2] });
      var pl = {
        name: p[0], team: p[1], race: p[2], played: p[3] >= 0 ? p[3] : p[2], detected: p[3],
        apm: p[4], left: p[5], result: p[6], heroes: heroes
      };
      pl.outcome = g.win >= 0 ? (pl.team === g.win ? 'W' : 'L')
        : pl.result === 1 ? 'W' : pl.result === 2 ? 'L' : pl.result === 3 ? 'D' : '';
      g.players.push(pl);
      if (g.teams.indexOf(pl.team) < 0) g.teams.push(pl.team);
    });
    g.key = String(a[8]);
    g.shard = +a[9];
    var words = [g.map.shown, g.map.full];
    g.players.forEach(function (p) { words.push(NAMES[p.name]); });
    g.text = words.join('\n').toLowerCase(); // game.js adds the chat once read
    g.date = dateText(g.t);
    g.maxApm = g.players.reduce(function (m, p) { return Math.max(m, p.apm); }, 0);
    g.playersKey = g.players.map(function (p) { return NAMES[p.name]; }).join(' ').toLowerCase();
    g.winnerKey = g.win >= 0 ? winners(g).join(' ').toLowerCase() : '\uffff';
    return g;
  }
  function winners(g) {
    return g.players.filter(function (p) { return p.team === g.win; })
      .map(function (p) { return NAMES[p.name]; });
  }

  var GAMES = (D.g || []).map(decodeGame);

  // ---- Small helpers for building elements ---------------------------------
  function $(id) { return document.getElementById(id); }
  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function add(parent, child) { parent.appendChild(child); return child; }
  function clear(e) { while (e.firstChild) e.removeChild(e.firstChild); }

  // ---- Whose library ----------------------------------------------------------
  var saved = {}, played = {};
  GAMES.forEach(function (g) {
    g.copies.forEach(function (c) { if (c.saver >= 0) saved[c.saver] = (saved[c.saver] || 0) + 1; });
    g.players.forEach(function (p) { played[p.name] = (played[p.name] || 0) + 1; });
  });
  function mostSaved() {
    var best = -1;
    Object.keys(saved).forEach(function (k) {
      if (best < 0 || saved[k] > saved[best] || (saved[k] === saved[best] && (played[k] || 0) > (played[best] || 0))) best = +k;
    });
    if (best < 0) Object.keys(played).forEach(function (k) { if (best < 0 || played[k] > played[best]) best = +k; });
    return best;
  }
  function store(key, value) {
    try { if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value); } catch (e) { /* storage off */ }
  }
  function stored(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }
  var owner = mostSaved();
  var ownerChoice = stored('quorvel.owner');
  if (ownerChoice !== null && NAMES.indexOf(ownerChoice) >= 0 && played[NAMES.indexOf(ownerChoice)]) owner = NAMES.indexOf(ownerChoice);

  // The name index of a name typed by the user: exact, else without regard to case.
  function nameIndex(text) {
    if (!text) return -1;
    var i = NAMES.indexOf(text);
    if (i >= 0) return i;
    var low = text.toLowerCase();
    for (i = 0; i < NAMES.length; ++i) if (NAMES[i].toLowerCase() === low) return i;
    return -2; // typed, but no such player: nothing matches
  }
  function playerOf(g, name) {
    for (var k = 0; k < g.players.length; ++k) if (g.players[k].name === name) return g.players[k];
    return null;
  }
  function opponents(g, me) {
    return g.players.filter(function (p) { return p.team !== me.team; });
  }

  // ---- Filters, kept in the address's # part ------------------------------------
  var KEYS = ['q', 'p', 'r', 'o', 'or', 'map', 'from', 'to', 'lmin', 'lmax', 'type', 'res', 's', 'd', 'game'];
  var INPUTS = { q: 'search', p: 'f-p', r: 'f-r', o: 'f-o', or: 'f-or', map: 'f-map', from: 'f-from',
    to: 'f-to', lmin: 'f-lmin', lmax: 'f-lmax', type: 'f-type', res: 'f-res' };
  var F = {};
  function readHash() {
    F = {};
    location.hash.replace(/^#/, '').split('&').forEach(function (part) {
      var kv = part.split('=');
      if (kv.length === 2 && KEYS.indexOf(kv[0]) >= 0) {
        try { F[kv[0]] = decodeURIComponent(kv[1]); } catch (e) { /* a damaged address: ignored */ }
      }
    });
    Object.keys(INPUTS).forEach(function (k) { $(INPUTS[k]).value = F[k] || ''; });
  }
  function writeHash() {
    var parts = [];
    KEYS.forEach(function (k) { if (F[k]) parts.push(k + '=' + encodeURIComponent(F[k])); });
    var h = parts.length ? '#' + parts.join('&') : '';
    if (h === location.hash || (h === '' && location.hash === '')) return;
    try { history.replaceState(null, '', h || location.pathname); } catch (e) { location.hash = h; }
  }

  function matches(g, f) {
    if (f.terms.length) {
      for (var k = 0; k < f.terms.length; ++k) if (g.text.indexOf(f.terms[k]) < 0) return false;
    }
    if (f.p === -2 || f.o === -2) return false;
    var me = f.me >= 0 ? playerOf(g, f.me) : null;
    if (f.p >= 0 && !me) return false;
    if ((f.r !== '' || f.or !== '' || f.res) && !me) return false;
    if (f.r !== '' && me.played !== +f.r) return false;
    if (f.o >= 0) {
      var o = playerOf(g, f.o);
      if (!o || (me && o.team === me.team)) return false;
    }
    if (f.or !== '' && !opponents(g, me).some(function (p) { return p.played === +f.or; })) return false;
    if (f.res && me.outcome !== (f.res === '?' ? '' : f.res)) return false;
    if (f.map && g.map.shown.toLowerCase().indexOf(f.map) < 0 && g.map.full.toLowerCase().indexOf(f.map) < 0) return false;
    if (f.from && g.date.slice(0, 10) < f.from) return false;
    if (f.to && g.date.slice(0, 10) > f.to) return false;
    if (f.lmin !== '' && g.len < f.lmin * 60) return false;
    if (f.lmax !== '' && g.len > f.lmax * 60) return false;
    if (f.type !== '' && g.type !== +f.type) return false;
    return true;
  }
  function currentFilter() {
    var p = nameIndex(F.p);
    return {
      terms: (F.q || '').toLowerCase().split(/\s+/).filter(Boolean),
      p: p, o: nameIndex(F.o), me: F.p ? p : owner,
      r: F.r || '', or: F.or || '', res: F.res || '', map: (F.map || '').toLowerCase(),
      from: F.from || '', to: F.to || '',
      lmin: F.lmin && !isNaN(+F.lmin) ? +F.lmin : '', lmax: F.lmax && !isNaN(+F.lmax) ? +F.lmax : '',
      type: F.type || ''
    };
  }

  var SORTS = {
    date: function (g) { return g.t; },
    len: function (g) { return g.len; },
    map: function (g) { return g.map.shown.toLowerCase(); },
    players: function (g) { return g.playersKey; },
    winner: function (g) { return g.winnerKey; },
    apm: function (g) { return g.maxApm; },
    type: function (g) { return g.type; }
  };

  // ---- The table -------------------------------------------------------------
  var PAGE = 100; // rows drawn at a time: typing stays quick in any library
  var limit = PAGE, shown = [], openGame = -1;

  function raceText(p) {
    if (p.race === 0 && p.detected > 0) return RACE_SHORT[0] + '\u2192' + RACE_SHORT[p.detected];
    return RACE_SHORT[p.race] || '?';
  }
  function playersCell(td, g) {
    g.teams.forEach(function (team, t) {
      if (t > 0) add(td, el('span', 'vs', 'vs'));
      g.players.filter(function (p) { return p.team === team; }).forEach(function (p, k) {
        if (k > 0) add(td, document.createTextNode(', '));
        add(td, el('span', NAMES[p.name]));
        add(td, el('span', ' (' + raceText(p) + ')', 'race'));
      });
    });
  }
  function gameRow(g) {
    var tr = el('tr');
    tr.dataset.game = g.i;
    if (g.i === openGame) tr.className = 'open';
    var td = add(tr, el('td', g.date, 'date'));
    if (!g.complete) add(td, el('span', 'incomplete', 'tag incomplete')).title = 'The replay ends before the game does';
    add(tr, el('td', clock(g.len), 'spoiler'));
    add(tr, el('td', g.map.shown)).title = g.map.full;
    playersCell(add(tr, el('td')), g);
    add(tr, el('td', g.win >= 0 ? winners(g).join(', ') : '\u2014', 'spoiler'));
    add(tr, el('td', g.players.map(function (p) { return p.apm; }).join(' / ')));
    add(tr, el('td', TYPES[g.type] || ''));
    td = add(tr, el('td'));
    g.copies.forEach(function (c, k) {
      if (k > 0) add(td, document.createTextNode(' '));
      var a = add(td, el('a', g.copies.length > 1 ? 'w3g ' + (k + 1) : 'w3g'));
      a.href = c.path;
      if (!spoilerFree()) a.title = pathText(c.path); // a file's name may tell the result
    });
    return tr;
  }

  // The games in the order of the sort column, kept until the sort changes,
  // so that typing only filters.
  var ordered = null, orderedBy = '';
  function inOrder(key, dir) {
    if (ordered && orderedBy === key + dir) return ordered;
    var by = SORTS[key];
    ordered = GAMES.slice().sort(function (a, b) {
      var x = by(a), y = by(b);
      return x < y ? -dir : x > y ? dir : b.t - a.t;
    });
    orderedBy = key + dir;
    return ordered;
  }

  function render() {
    var f = currentFilter();
    var key = SORTS[F.s] ? F.s : 'date', dir = F.d === 'a' ? 1 : F.d === 'd' ? -1 : (key === 'date' ? -1 : 1);
    shown = inOrder(key, dir).filter(function (g) { return matches(g, f); });
    Array.prototype.forEach.call(document.querySelectorAll('th[data-sort]'), function (th) {
      th.classList.toggle('asc', th.dataset.sort === key && dir > 0);
      th.classList.toggle('desc', th.dataset.sort === key && dir < 0);
    });
    var body = document.querySelector('#games tbody');
    var rows = document.createDocumentFragment();
    for (var k = 0; k < shown.length && k < limit; ++k) rows.appendChild(gameRow(shown[k]));
    clear(body);
    body.appendChild(rows);
    $('count').textContent = games(shown.length) +
      (shown.length !== GAMES.length ? ' of ' + GAMES.length : '') +
      (shown.length > limit ? ', the first ' + limit + ' shown' : '');
    $('more').hidden = shown.length <= limit;
  }

  // ---- The owner's record ------------------------------------------------------
  function tally(map, key, outcome) {
    var t = map[key] || (map[key] = { W: 0, L: 0, D: 0, n: 0 });
    t.n++;
    if (outcome) t[outcome]++;
  }
  function games(n) { return n + (n === 1 ? ' game' : ' games'); }
  function recordText(t) {
    var decided = t.W + t.L;
    return t.W + '\u2013' + t.L + (t.D ? ' (' + t.D + ' draws)' : '') +
      (decided ? ', ' + Math.round(100 * t.W / decided) + '%' : '');
  }
  function statsTable(title, map, onPick) {
    var box = el('div');
    add(box, el('h2', title));
    var table = add(box, el('table'));
    var head = add(add(table, el('thead')), el('tr'));
    ['', 'games', 'won', 'lost'].forEach(function (h) { add(head, el('th', h)); });
    var body = add(table, el('tbody'));
    Object.keys(map).sort(function (a, b) { return map[b].n - map[a].n || (a < b ? -1 : 1); })
      .slice(0, 25).forEach(function (k) {
        var tr = add(body, el('tr'));
        var name = add(tr, el('td', k));
        if (onPick) { name.className = 'link'; name.onclick = function () { onPick(k); }; }
        add(tr, el('td', map[k].n, 'n'));
        add(tr, el('td', map[k].W, 'n'));
        add(tr, el('td', map[k].L, 'n'));
      });
    return box;
  }
  function matchup(me, g) {
    var opp = opponents(g, me);
    if (opp.length !== 1 || g.players.length !== 2) return null;
    return RACE_SHORT[me.played] + ' v ' + RACE_SHORT[opp[0].played];
  }
  function renderOwner() {
    var total = { W: 0, L: 0, D: 0, n: 0 }, byMatchup = {}, byMap = {}, byOpp = {};
    GAMES.forEach(function (g) {
      var me = playerOf(g, owner);
      if (!me) return;
      total.n++;
      if (me.outcome) total[me.outcome]++;
      var mu = matchup(me, g);
      if (mu) tally(byMatchup, mu, me.outcome);
      tally(byMap, g.map.shown, me.outcome);
      opponents(g, me).forEach(function (o) { tally(byOpp, NAMES[o.name], me.outcome); });
    });
    $('record').textContent = owner >= 0 ? games(total.n) + ': ' + recordText(total) : '';
    var stats = $('stats');
    clear(stats);
    stats.className = 'stats spoiler';
    add(stats, statsTable('By matchup (1on1)', byMatchup));
    add(stats, statsTable('By map', byMap));
    add(stats, statsTable('By opponent', byOpp, function (name) { $('h2h').value = name; renderH2h(); }));
    renderH2h();
  }
  function renderH2h() {
    var box = $('h2h-result');
    clear(box);
    var opp = nameIndex($('h2h').value);
    if (opp < 0 || owner < 0) return;
    var t = { W: 0, L: 0, D: 0, n: 0 }, last = [];
    GAMES.forEach(function (g) {
      var me = playerOf(g, owner), o = playerOf(g, opp);
      if (!me || !o || o.team === me.team) return;
      tally({ x: t }, 'x', me.outcome);
      last.push(g);
    });
    last.sort(function (a, b) { return b.t - a.t; });
    box.textContent = games(t.n) + ': ' + recordText(t) + (t.n ? '. Last ten: ' : '');
    last.slice(0, 10).forEach(function (g) {
      var me = playerOf(g, owner);
      var s = add(box, el('span', me.outcome || '?', 'tag link ' + (me.outcome === 'W' ? 'won' : me.outcome === 'L' ? 'lost' : '')));
      s.title = g.date + ' ' + g.map.shown;
      s.onclick = function () { showDetail(g); };
    });
  }

  // ---- A game's own view (game.js) ---------------------------------------------
  function showDetail(g) { if (window.QuorvelView) window.QuorvelView.open(g); }
  function spoilerFree() { return document.body.classList.contains('no-spoilers'); }
  function markOpen(i) {
    openGame = i;
    Array.prototype.forEach.call(document.querySelectorAll('#games tbody tr'), function (tr) {
      tr.className = +tr.dataset.game === i ? 'open' : '';
    });
  }
  window.QuorvelPage = {
    games: GAMES, names: NAMES, races: RACES, raceShort: RACE_SHORT, types: TYPES, to: TO,
    heroes: HEROES, results: RESULTS, replays: D.r && D.r.length ? D.r : null,
    clock: clock, winners: winners, pathText: pathText, el: el, add: add, clear: clear,
    render: function () { render(); }, spoilerFree: spoilerFree, markOpen: markOpen
  };

  // ---- Setting up ---------------------------------------------------------------
  function fill(select, labels, values) {
    labels.forEach(function (label, k) {
      var o = add(select, el('option', label));
      o.value = values ? values[k] : k;
    });
  }
  function setup() {
    var names = NAMES.map(function (n, k) { return k; }).filter(function (k) { return played[k]; });
    names.sort(function (a, b) { return (played[b] - played[a]) || (NAMES[a] < NAMES[b] ? -1 : 1); });
    var ownerSelect = $('owner');
    names.forEach(function (k) {
      var o = add(ownerSelect, el('option', NAMES[k] + ' (' + (saved[k] || 0) + ' saved, ' + played[k] + ' played)'));
      o.value = k;
    });
    ownerSelect.value = owner;
    ownerSelect.onchange = function () {
      owner = +ownerSelect.value;
      store('quorvel.owner', owner === mostSaved() ? null : NAMES[owner]);
      renderOwner();
      render();
    };
    var list = $('names');
    names.forEach(function (k) { add(list, el('option')).value = NAMES[k]; });
    var maps = {};
    GAMES.forEach(function (g) { maps[g.map.shown] = 1; });
    Object.keys(maps).sort().forEach(function (m) { add($('maps'), el('option')).value = m; });
    fill($('f-r'), RACES);
    fill($('f-or'), RACES);
    fill($('f-type'), TYPES);
    fill($('f-res'), ['won', 'lost', 'draw', 'unknown'], ['W', 'L', 'D', '?']);

    Object.keys(INPUTS).forEach(function (k) {
      var input = $(INPUTS[k]);
      var changed = function () {
        if ((F[k] || '') === input.value) return;
        F[k] = input.value;
        limit = PAGE;
        if (k === 'q' && F.q && window.QuorvelView) window.QuorvelView.searchChat();
        writeHash();
        render();
      };
      input.addEventListener('input', changed);
      input.addEventListener('change', changed);
    });
    Array.prototype.forEach.call(document.querySelectorAll('th[data-sort]'), function (th) {
      th.onclick = function () {
        var key = th.dataset.sort;
        var cur = SORTS[F.s] ? F.s : 'date';
        var curDir = F.d || (cur === 'date' ? 'd' : 'a');
        F.d = key === cur ? (curDir === 'a' ? 'd' : 'a') : (key === 'date' || key === 'apm' || key === 'len' ? 'd' : 'a');
        F.s = key;
        writeHash();
        render();
      };
    });
    $('clear').onclick = function () {
      F = { s: F.s, d: F.d };
      Object.keys(INPUTS).forEach(function (k) { $(INPUTS[k]).value = ''; });
      writeHash();
      render();
    };
    $('more').onclick = function () { limit += PAGE; render(); };
    document.querySelector('#games tbody').addEventListener('click', function (e) {
      if (e.target.closest('a')) return;
      var tr = e.target.closest('tr');
      if (tr) showDetail(GAMES[+tr.dataset.game]);
    });
    // A game's view opening or closing changes the address, not the table.
    var filterKey = function () {
      return KEYS.map(function (k) { return k === 'game' ? '' : F[k] || ''; }).join('\n');
    };
    window.addEventListener('hashchange', function () {
      var was = filterKey();
      readHash();
      if (filterKey() !== was) render();
    });

    var spoilers = $('spoilers');
    spoilers.checked = stored('quorvel.spoilers') === '1';
    var applySpoilers = function () {
      document.body.classList.toggle('no-spoilers', spoilers.checked);
      store('quorvel.spoilers', spoilers.checked ? '1' : null);
    };
    spoilers.addEventListener('change', function () { applySpoilers(); render(); });
    applySpoilers();
    $('h2h').addEventListener('input', renderH2h);

    var bad = D.u || [];
    if (bad.length) {
      $('unreadable').hidden = false;
      var ul = document.querySelector('#unreadable ul');
      bad.forEach(function (u) {
        var li = add(ul, el('li'));
        var a = add(li, el('a', pathText(u[0])));
        a.href = u[0];
        add(li, el('span', ' \u2014 ' + u[1], 'muted'));
      });
    }
    var note = [];
    if (bad.length) note.push(bad.length + ' unreadable');
    if (D.x) note.push(D.x + ' replays not read yet (run quorvel-replay library)');
    if (D.made) note.push('made ' + D.made);
    $('note').textContent = note.length ? '(' + note.join('; ') + ')' : '';
    readHash();
    renderOwner();
    render();
  }
  setup();
})();
