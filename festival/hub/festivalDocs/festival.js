// Festival page: polls the hub's state document twice a second and shows one
// tile per meter, in the hub's order (over the limit first), and the alerts.
(function () {
  'use strict';

  var POLL_MS = 500;
  var TIMEOUT_MS = 2000;

  var german = (navigator.language || '').toLowerCase().indexOf('de') === 0;
  var T = german ? {
    title: 'Festival', live: 'Verbunden', stale: 'Broker nicht erreichbar', offline: 'Hub nicht erreichbar',
    connecting: 'Verbinde ...', hubAway: 'Der Hub antwortet nicht. Angezeigt sind die zuletzt empfangenen Werte.',
    brokerAway: 'Der MQTT-Broker {0} ist nicht erreichbar. Angezeigt sind die zuletzt empfangenen Werte.',
    alerts: 'Meldungen', none: 'Noch kein Messger\u00e4t gemeldet.',
    short: 'kurz', window: 'Fenster', online: 'online', offlineSince: 'offline seit {0}',
    lost: 'Verbindung verloren', stopped: 'beendet', lastSeen: 'zuletzt {0}',
    allowance: 'Reserve', over: '{0}: \u00fcber dem Grenzwert seit {1}',
    warning: '{0}: \u00fcber der Warnschwelle seit {1}', offlineAlert: '{0}: offline seit {1}',
    chain: '{0}: Hash-Kette unterbrochen bei Block {1} ({2})', missing: 'ein Kopf davor fehlt',
    count: 'die Zahl w\u00e4chst nicht', conflict: 'ein anderer Kopf f\u00fcr denselben Block',
    archive: 'Archiv: {0}'
  } : {
    title: 'Festival', live: 'Connected', stale: 'Broker unreachable', offline: 'Hub unreachable',
    connecting: 'Connecting ...', hubAway: 'The hub does not answer. The values shown are the last ones received.',
    brokerAway: 'The MQTT broker {0} is unreachable. The values shown are the last ones received.',
    alerts: 'Alerts', none: 'No meter has reported yet.',
    short: 'short', window: 'window', online: 'online', offlineSince: 'offline since {0}',
    lost: 'connection lost', stopped: 'stopped', lastSeen: 'last seen {0}',
    allowance: 'Allowance', over: '{0}: over the limit since {1}',
    warning: '{0}: above the warning level since {1}', offlineAlert: '{0}: offline since {1}',
    chain: '{0}: hash chain broken at block {1} ({2})', missing: 'a head before it is missing',
    count: 'the count did not grow', conflict: 'a different head for the same block',
    archive: 'Archive: {0}'
  };

  function $(id) { return document.getElementById(id); }
  function fmt(s) {
    var args = arguments;
    return s.replace(/\{(\d)\}/g, function (m, i) { return args[Number(i) + 1]; });
  }
  function two(n) { return (n < 10 ? '0' : '') + n; }
  function clock(iso) {
    if (!iso) return '---';
    var d = new Date(iso);
    if (isNaN(d.getTime())) return '---';
    return two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  }
  function level(v) {
    if (typeof v !== 'number') return '---';
    var s = v.toFixed(1);
    return german ? s.replace('.', ',') : s;
  }
  function setText(el, text) { if (el.textContent !== text) el.textContent = text; }
  function setAttr(el, name, value) { if (el.getAttribute(name) !== value) el.setAttribute(name, value); }

  var tiles = {};   // meter id -> tile element

  function makeTile(id) {
    var t = document.createElement('section');
    t.className = 'tile';
    t.setAttribute('data-meter', id);
    t.innerHTML =
      '<h2 class="name"></h2>' +
      '<div class="levels">' +
      '<div class="level short"><span class="value"></span><span class="label"></span></div>' +
      '<div class="level window"><span class="value"></span><span class="label"></span></div>' +
      '<div class="level peak"><span class="value"></span><span class="label"></span></div>' +
      '</div><div class="allowance"></div><div class="seen"></div>';
    return t;
  }

  function showLevel(tile, cls, value, state, label) {
    var el = tile.querySelector('.level.' + cls);
    setText(el.querySelector('.value'), level(value));
    setText(el.querySelector('.label'), label);
    setAttr(el, 'data-state', state || 'none');
  }

  function fillTile(tile, m) {
    var live = m.live || {};
    var states = live.states || {};
    var st = m.status || {};
    var w = { leq: st.leq_weighting || 'A', peak: st.peak_weighting || 'C' };
    setAttr(tile, 'data-state', m.state);
    setText(tile.querySelector('.name'), m.name);
    showLevel(tile, 'short', live.leq_short, states.leq_short, 'L' + w.leq + 'eq ' + T.short);
    showLevel(tile, 'window', live.leq_window, states.leq_window, 'L' + w.leq + 'eq ' + T.window);
    showLevel(tile, 'peak', live.lcpeak, states.lcpeak, 'L' + w.peak + 'peak');
    var parts = [];
    (live.allowances || []).forEach(function (a) {
      parts.push(T.allowance + ' ' + a.rule + ' ' + a.quantity + ': ' +
                 (typeof a.remaining_db === 'number' ? level(a.remaining_db) + ' dB' : '---'));
    });
    setText(tile.querySelector('.allowance'), parts.join(' \u00b7 '));
    var seen;
    if (!m.online) {
      seen = fmt(T.offlineSince, clock(m.offline_since)) +
             (m.reason ? ' (' + (T[m.reason] || m.reason) + ')' : '');
    } else {
      seen = T.online + ' \u00b7 ' + fmt(T.lastSeen, clock(m.last_seen));
    }
    setText(tile.querySelector('.seen'), seen);
  }

  function alertText(a) {
    var since = clock(a.since);
    switch (a.kind) {
      case 'over': return fmt(T.over, a.name, since);
      case 'warning': return fmt(T.warning, a.name, since);
      case 'offline': return fmt(T.offlineAlert, a.name, since);
      case 'chain': return fmt(T.chain, a.name, a.detail.index, T[a.detail.problem] || a.detail.problem);
      case 'archive': return fmt(T.archive, a.detail.error);
    }
    return a.name + ': ' + a.kind;
  }

  function render(s) {
    var main = $('tiles');
    var seenIds = {};
    s.meters.forEach(function (m, i) {
      var t = tiles[m.id];
      if (!t) { t = tiles[m.id] = makeTile(m.id); }
      fillTile(t, m);
      seenIds[m.id] = true;
      if (main.children[i] !== t) main.insertBefore(t, main.children[i] || null);
    });
    Object.keys(tiles).forEach(function (id) {
      if (!seenIds[id]) { main.removeChild(tiles[id]); delete tiles[id]; }
    });
    $('empty').hidden = s.meters.length > 0;

    var list = $('alertlist');
    var items = s.alerts.map(function (a) { return [a.kind, alertText(a)]; });
    var same = list.children.length === items.length && items.every(function (it, i) {
      return list.children[i].textContent === it[1] && list.children[i].getAttribute('data-kind') === it[0];
    });
    if (!same) {
      list.textContent = '';
      items.forEach(function (it) {
        var li = document.createElement('li');
        li.setAttribute('data-kind', it[0]);
        li.textContent = it[1];
        list.appendChild(li);
      });
    }
    $('alerts').hidden = items.length === 0;

    var notice = $('notice');
    if (!s.broker.connected) {
      setAttr($('conn'), 'data-state', 'stale');
      setText($('conntext'), T.stale);
      var err = s.broker.error ? (german ? s.broker.error.de : s.broker.error.en) : '';
      setText(notice, fmt(T.brokerAway, s.broker.address) + (err ? ' ' + err : ''));
      notice.hidden = false;
    } else {
      setAttr($('conn'), 'data-state', 'live');
      setText($('conntext'), T.live);
      notice.hidden = true;
    }
  }

  // The hub itself does not answer: every tile keeps its last values, stale.
  function hubAway() {
    setAttr($('conn'), 'data-state', 'offline');
    setText($('conntext'), T.offline);
    Object.keys(tiles).forEach(function (id) { setAttr(tiles[id], 'data-state', 'stale'); });
    setText($('notice'), T.hubAway);
    $('notice').hidden = false;
  }

  function poll() {
    var ctrl = typeof AbortController !== 'undefined' ? new AbortController() : null;
    var timer = ctrl ? setTimeout(function () { ctrl.abort(); }, TIMEOUT_MS) : 0;
    fetch('state.json', { cache: 'no-store', signal: ctrl ? ctrl.signal : undefined })
      .then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.json();
      })
      .then(function (s) { clearTimeout(timer); render(s); },
            function () { clearTimeout(timer); hubAway(); })
      .then(function () { setTimeout(poll, POLL_MS); });
  }

  function tick() {
    var d = new Date();
    setText($('clock'), two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds()));
  }

  document.documentElement.lang = german ? 'de' : 'en';
  setText($('title'), T.title);
  setText($('alertstitle'), T.alerts);
  setText($('conntext'), T.connecting);
  setText($('empty'), T.none);
  tick();
  setInterval(tick, 1000);
  poll();
})();
