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
  //   heroes as "Hpal3Hmkg1", 1 for a computer player (else absent)]
  var D = window.QUORVEL_LIBRARY || {};
  var NAMES = D.n || [];
  var MAPS = (D.m || []).map(function (m) {
    return typeof m === 'string' ? { shown: m, full: m } : { shown: m[0], full: m[1] };
  });
  // One map, one name: spellings that differ only in case, blanks or
  // separators ("LastRefuge", "lastrefuge", "Last Refuge") are shown as the
  // spelling most of its games carry.
  function mapKey(text) { return String(text).toLowerCase().replace(/[\s_.'-]+/g, ''); }
  (function () {
    var uses = MAPS.map(function () { return 0; }), best = {};
    (D.g || []).forEach(function (a) { if (uses[a[2]] !== undefined) uses[a[2]]++; });
    MAPS.forEach(function (m, k) {
      m.key = mapKey(m.shown);
      m.fullKey = mapKey(m.full);
      var spellings = best[m.key] || (best[m.key] = {});
      spellings[m.shown] = (spellings[m.shown] || 0) + uses[k];
    });
    MAPS.forEach(function (m) {
      var spellings = best[m.key], pick = m.shown;
      Object.keys(spellings).forEach(function (s) {
        var capitals = function (t) { return t.replace(/[^A-Z]/g, '').length; };
        if (spellings[s] > spellings[pick] || (spellings[s] === spellings[pick] &&
            (capitals(s) > capitals(pick) || (capitals(s) === capitals(pick) && s < pick)))) pick = s;
      });
      m.shown = pick;
    });
  })();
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

  // A game and its players as the page holds them. What only a search, a
  // sort, a row or a game's view needs (texts, the date, the chat, heroes)
  // is made when first asked for, so that a library of 100,000 games opens
  // quickly and holds little.
  function Player(p, win) {
    this.name = p[0];
    this.team = p[1];
    this.race = p[2];
    this.played = p[3] >= 0 ? p[3] : p[2];
    this.detected = p[3];
    this.apm = p[4];
    this.left = p[5];
    this.result = p[6];
    this.h = p[7] || '';
    this._heroes = null;
    this.computer = p[8] === 1;
    // No winner known is no loss: the player's own result, else unknown.
    this.outcome = win >= 0 ? (p[1] === win ? 'W' : 'L')
      : p[6] === 1 ? 'W' : p[6] === 2 ? 'L' : p[6] === 3 ? 'D' : '';
  }
  // A property made on first use and kept in the field '_' + name, which
  // the constructor sets to null so that every object keeps one shape.
  function lazy(proto, name, make) {
    var field = '_' + name;
    Object.defineProperty(proto, name, {
      get: function () {
        if (this[field] === null) this[field] = make(this);
        return this[field];
      },
      set: function (value) { this[field] = value; }
    });
  }
  lazy(Player.prototype, 'heroes', function (p) {
    var heroes = [], re = /([A-Za-z0-9]{4})(\d+)/g, h;
    while ((h = re.exec(p.h)) !== null) heroes.push({ id: h[1], level: +h[2] });
    return heroes;
  });
  function Game(a, i) {
    this.i = i;
    this.t = a[0];
    this.len = a[1];
    this.map = MAPS[a[2]] || { shown: '', full: '', key: '', fullKey: '' };
    this.type = a[3];
    this.win = a[4];
    this.complete = a[5] === 1;
    this.copies = [];
    this.players = [];
    this.teams = [];
    this.key = String(a[8]);
    this.shard = +a[9];
    this.maxApm = 0;
    this._text = this._date = this._playersKey = this._winnerKey = null;
    this.kv = -1; // explorer.js's: its keys, of the owner's player me
    this.keys = this.me = null;
    var c = a[6] || [], k, list = a[7] || [];
    for (k = 0; k + 1 < c.length; k += 2) this.copies.push({ path: c[k], saver: c[k + 1] });
    for (k = 0; k < list.length; ++k) {
      var pl = new Player(list[k], this.win);
      this.players.push(pl);
      if (this.teams.indexOf(pl.team) < 0) this.teams.push(pl.team);
      this.maxApm = Math.max(this.maxApm, pl.apm);
    }
  }
  lazy(Game.prototype, 'text', function (g) {
    var words = [g.map.shown, g.map.full, g.map.key];
    g.players.forEach(function (p) { words.push(NAMES[p.name]); });
    return words.join('\n').toLowerCase(); // game.js adds the chat once read
  });
  lazy(Game.prototype, 'date', function (g) { return dateText(g.t); });
  lazy(Game.prototype, 'playersKey', function (g) {
    return g.players.map(function (p) { return NAMES[p.name]; }).join(' ').toLowerCase();
  });
  lazy(Game.prototype, 'winnerKey', function (g) {
    return g.win >= 0 ? winners(g).join(' ').toLowerCase() : '\uffff';
  });
  function decodeGame(a, i) { return new Game(a, i); }
  function winners(g) {
    return g.players.filter(function (p) { return p.team === g.win; })
      .map(function (p) { return NAMES[p.name]; });
  }

  var GAMES = (D.g || []).map(decodeGame);
  // What explorer.js adds: match(g, me) for its filters, hash() when the
  // address changed.
  var HOOKS = {};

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
  // The owner is a set of accounts (name indices), chosen in explorer.js;
  // computer players are never anyone's.
  var OWN = {};
  function store(key, value) {
    try { if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value); } catch (e) { /* storage off */ }
  }
  function stored(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }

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
    for (var k = 0; k < g.players.length; ++k) if (g.players[k].name === name && !g.players[k].computer) return g.players[k];
    return null;
  }
  // The owner's player in the game, if the owner played it.
  function meOf(g) {
    for (var k = 0; k < g.players.length; ++k) if (OWN[g.players[k].name] && !g.players[k].computer) return g.players[k];
    return null;
  }
  // The human players on other teams than me.
  function opponents(g, me) {
    return g.players.filter(function (p) { return p.team !== me.team && !p.computer; });
  }

  // ---- Filters, kept in the address's # part ------------------------------------
  // me: the owner's accounts; x, xo: the explorer's entry and outcome.
  var KEYS = ['q', 'p', 'r', 'o', 'or', 'map', 'from', 'to', 'lmin', 'lmax', 'type', 'res', 's', 'd', 'me', 'x', 'xo', 'game'];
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
    if (f.p === -2) return false;
    var me = null;
    if (f.p >= 0 || f.r !== '' || f.or !== '' || f.res || f.o) {
      me = f.p >= 0 ? playerOf(g, f.p) : meOf(g);
      if (!me) return false;
    }
    if (f.r !== '' && me.played !== +f.r) return false;
    // An opponent is a name without regard to case, as accounts are.
    if (f.o && !opponents(g, me).some(function (p) { return NAMES[p.name].toLowerCase() === f.o; })) return false;
    if (HOOKS.match && !HOOKS.match(g, me)) return false;
    if (f.or !== '' && !opponents(g, me).some(function (p) { return p.played === +f.or; })) return false;
    if (f.res && me.outcome !== (f.res === '?' ? '' : f.res)) return false;
    if (f.map && g.map.key.indexOf(f.map) < 0 && g.map.fullKey.indexOf(f.map) < 0) return false;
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
      p: p, o: (F.o || '').trim().toLowerCase(),
      r: F.r || '', or: F.or || '', res: F.res || '', map: mapKey(F.map || ''),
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
      fileLink(add(td, el('a', g.copies.length > 1 ? 'w3g ' + (k + 1) : 'w3g')), c.path);
    });
    return tr;
  }

  // The games in the order of the sort column, kept until the sort changes,
  // so that typing only filters.
  var ordered = null, orderedBy = '';
  function inOrder(key, dir) {
    if (ordered && orderedBy === key + dir) return ordered;
    var by = SORTS[key];
    // Each game's key taken once, not at every comparison.
    var keyed = GAMES.map(function (g) { return { g: g, k: by(g) }; });
    keyed.sort(function (a, b) {
      return a.k < b.k ? -dir : a.k > b.k ? dir : b.g.t - a.g.t;
    });
    ordered = keyed.map(function (x) { return x.g; });
    orderedBy = key + dir;
    return ordered;
  }

  // Typing that only lengthens the search looks through the games last
  // shown: each that matches the longer text matched the shorter one, as long
  // as nothing else that a game is matched by changed meanwhile: the other
  // filters, the owners, a game's text (game.js adds the chat as it comes).
  var last = null, changes = 0;
  function others() {
    var rest = Object.assign({}, F);
    delete rest.q;
    return JSON.stringify(rest) + ' ' + changes;
  }
  function narrows(f, order) {
    return last !== null && last.order === order && last.others === others() &&
      last.terms.every(function (t) {
        return f.terms.some(function (u) { return u.indexOf(t) >= 0; });
      });
  }
  function render(typed) {
    var f = currentFilter();
    var key = SORTS[F.s] ? F.s : 'date', dir = F.d === 'a' ? 1 : F.d === 'd' ? -1 : (key === 'date' ? -1 : 1);
    var from = typed === true && narrows(f, key + dir) ? shown : inOrder(key, dir);
    shown = from.filter(function (g) { return matches(g, f); });
    last = { terms: f.terms, order: key + dir, others: others() };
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

  function games(n) { return n + (n === 1 ? ' game' : ' games'); }

  // ---- A game's own view (game.js) ---------------------------------------------
  function showDetail(g) { if (window.QuorvelView) window.QuorvelView.open(g); }
  function spoilerFree() { return document.body.classList.contains('no-spoilers'); }

  // A link to a replay file. Its name may tell the result, and a link's
  // address shows on hover, so while spoiler-free the link has no address
  // and goes to the file on a click or Enter.
  var FILE = new WeakMap();
  function fileLink(a, path) {
    a.classList.add('file');
    FILE.set(a, path);
    fileAddress(a);
    var go = function (e) {
      if (a.hasAttribute('href') || (e.type === 'keydown' && e.key !== 'Enter')) return;
      e.preventDefault();
      location.href = path;
    };
    a.addEventListener('click', go);
    a.addEventListener('keydown', go);
    return a;
  }
  function fileAddress(a) {
    var path = FILE.get(a);
    if (spoilerFree()) {
      a.removeAttribute('href');
      a.removeAttribute('title');
      a.tabIndex = 0;
      a.setAttribute('role', 'link');
    } else {
      a.href = path;
      a.title = pathText(path);
    }
  }
  function fileAddresses() {
    Array.prototype.forEach.call(document.querySelectorAll('a.file'), fileAddress);
  }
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
    render: function () { render(); }, spoilerFree: spoilerFree, markOpen: markOpen,
    fileLink: fileLink, textsGrew: function () { ++changes; }
  };

  // ---- Setting up ---------------------------------------------------------------
  function fill(select, labels, values) {
    labels.forEach(function (label, k) {
      var o = add(select, el('option', label));
      o.value = values ? values[k] : k;
    });
  }
  function setup() {
    var played = {};
    GAMES.forEach(function (g) {
      g.players.forEach(function (p) { if (!p.computer) played[p.name] = (played[p.name] || 0) + 1; });
    });
    var names = NAMES.map(function (n, k) { return k; }).filter(function (k) { return played[k]; });
    names.sort(function (a, b) { return (played[b] - played[a]) || (NAMES[a] < NAMES[b] ? -1 : 1); });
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
        render(k === 'q');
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
      F = { s: F.s, d: F.d, me: F.me };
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
      if (HOOKS.hash) HOOKS.hash();
      if (filterKey() !== was) render();
    });

    var spoilers = $('spoilers');
    spoilers.checked = stored('quorvel.spoilers') === '1';
    var applySpoilers = function () {
      document.body.classList.toggle('no-spoilers', spoilers.checked);
      store('quorvel.spoilers', spoilers.checked ? '1' : null);
      fileAddresses();
    };
    spoilers.addEventListener('change', function () { applySpoilers(); render(); });
    applySpoilers();

    // Files that could not be read are told at the top, their list one
    // click away.
    var bad = D.u || [];
    if (bad.length) {
      $('unreadable').hidden = false;
      $('unreadable-count').textContent = bad.length === 1 ? '1 file could not be read'
        : bad.length + ' files could not be read';
      var ul = document.querySelector('#unreadable ul');
      $('unreadable-show').onclick = function (e) {
        e.preventDefault();
        ul.hidden = !ul.hidden;
      };
      bad.forEach(function (u) {
        var li = add(ul, el('li'));
        var a = add(li, el('a', pathText(u[0])));
        a.href = u[0];
        add(li, el('span', ' \u2014 ' + u[1], 'muted'));
      });
    }
    var note = [];
    if (D.x) note.push(D.x + ' replays not read yet (run quorvel-replay library)');
    if (D.made) note.push('made ' + D.made);
    $('note').textContent = note.length ? '(' + note.join('; ') + ')' : '';
    readHash();
    // The owner, the explorer, head-to-head and trends (explorer.js).
    if (window.QuorvelExplorer) {
      window.QuorvelExplorer({
        games: GAMES, names: NAMES, races: RACES, raceShort: RACE_SHORT, heroes: HEROES,
        hooks: HOOKS, meOf: meOf, opponents: opponents, playerOf: playerOf, nameIndex: nameIndex,
        el: el, add: add, clear: clear, store: store, stored: stored, gamesText: games,
        dateText: dateText, showDetail: showDetail,
        owners: function (set) { OWN = set; ++changes; },
        filters: function () { return F; },
        // Replaces the filters (the sort kept) and shows the table from its top.
        setFilters: function (f) {
          F = Object.assign({ s: F.s, d: F.d, me: F.me }, f);
          Object.keys(INPUTS).forEach(function (k) { $(INPUTS[k]).value = F[k] || ''; });
          limit = PAGE;
          writeHash();
          render();
        },
        keep: function (k, v) { F[k] = v; writeHash(); },
        render: function () { render(); }
      });
    }
    render();
    // The search's texts made while the page is idle, a slice at a time.
    var warmed = 0;
    var warm = function () {
      for (var end = Math.min(GAMES.length, warmed + 5000); warmed < end; ++warmed) GAMES[warmed].text.charAt(0);
      if (warmed < GAMES.length) setTimeout(warm, 0);
    };
    window.addEventListener('load', function () { setTimeout(warm, 100); });
  }
  setup();
})();
