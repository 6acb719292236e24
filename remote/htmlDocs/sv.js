// Live display: polls the status line about four times a second and fetches
// a value or caption only when its change counter moved.
(function () {
  'use strict';

  var POLL_MS = 250;
  var TIMEOUT_MS = 2000;
  // A refused session ends after 10 s without requests; wait that out before
  // asking again, or the refusal would last for ever.
  var REFUSED_RETRY_MS = 11000;
  var SLOTS = [0, 1, 2, 3, 7];
  // The watched regulations change once a second: asked for every fourth poll.
  var RULES_EVERY = 4;

  var german = (navigator.language || '').toLowerCase().indexOf('de') === 0;
  var T = german ? {
    live: 'Verbunden', offline: 'Keine Verbindung', connecting: 'Verbinde ...', refused: 'Abgewiesen',
    pinkOn: 'Rosa Rauschen starten', pinkOff: 'Rosa Rauschen stoppen', peakReset: 'Maximum zur\u00fccksetzen',
    cal: 'Kalibrierung', step: 'Schritt', max: 'Max', crest: 'Crest', mic: 'Mikrofon',
    next: 'Weiter', repeat: 'Wiederholen', cancel: 'Abbrechen'
  } : {
    live: 'Connected', offline: 'No connection', connecting: 'Connecting ...', refused: 'Refused',
    pinkOn: 'Start pink noise', pinkOff: 'Stop pink noise', peakReset: 'Reset peak',
    cal: 'Calibration', step: 'Step', max: 'Max', crest: 'Crest', mic: 'Microphone',
    next: 'Next', repeat: 'Repeat', cancel: 'Cancel'
  };

  function $(id) { return document.getElementById(id); }

  var latin1 = new TextDecoder('iso-8859-1');
  var last = null;        // counters last seen; null: fetch everything
  var rulesDue = 0;       // polls until the regulations are asked for again
  var rulesText = null;   // the regulations' reply last shown
  var statusMessung = 0;
  // The chain head has no counter of its own: it is asked for when a block
  // closed and every few polls (it follows the block by some seconds).
  var CHAIN_POLLS = 8;
  var chainPolls = 0;
  // The festival view's connection, asked for once a second in the
  // browser's language ("---" without the festival view).
  var FESTIVAL_EVERY = 4;
  var festivalTick = 0;

  function setConn(state) {
    var c = $('conn');
    if (c.getAttribute('data-state') !== state) {
      c.setAttribute('data-state', state);
      $('conntext').textContent = T[state];
    }
  }

  function post(doc) {
    var ctrl = typeof AbortController !== 'undefined' ? new AbortController() : null;
    var timer = ctrl ? setTimeout(function () { ctrl.abort(); }, TIMEOUT_MS) : 0;
    return fetch(doc, { method: 'POST', cache: 'no-store', credentials: 'same-origin',
                        signal: ctrl ? ctrl.signal : undefined })
      .then(function (r) {
        clearTimeout(timer);
        // Replies are ISO-8859-1; text() would read them as UTF-8.
        return r.arrayBuffer().then(function (buf) {
          var t = latin1.decode(buf);
          if (r.status === 403) { var e = new Error('refused'); e.page = t; throw e; }
          if (!r.ok) throw new Error('HTTP ' + r.status);
          return t;
        });
      }, function (e) { clearTimeout(timer); throw e; });
  }

  // "<length>;f0;f1;..." -> fields, or null when the line is cut or malformed.
  function parseStatus(text) {
    var i = text.indexOf(';');
    if (i < 1) return null;
    var body = text.substring(i + 1);
    if (parseInt(text.substring(0, i), 10) !== body.length) return null;
    var f = body.split(';');
    if (f.length < 27) return null;
    var n = function (k) { return parseInt(f[k], 10) || 0; };
    var s = { wert: [], color: [], label: [], messung: n(8), blocks: n(25), info: n(26), kal: null };
    for (var k = 0; k < 8; k++) {
      s.wert.push(f[k]);
      s.color.push(n(9 + k));
      s.label.push(f[17 + k]);
    }
    if (f.length >= 32) {
      s.kal = { status: n(27), crest: n(28) / 10, max: n(29), proz: n(30), mic: n(31),
                info: f.length > 32 ? f.slice(32).join(';') : '' };
    }
    return s;
  }

  function showValue(slot, text) {
    $('v' + slot).textContent = text === '---' && slot === 7 ? '' : text;
    if (slot === 7) updateStrip();
  }
  function showLabel(slot, text) {
    $('l' + slot).textContent = text === '---' ? '' : text;
    if (slot === 7) updateStrip();
  }
  function updateStrip() {
    $('tile7').hidden = !$('v7').textContent && !$('l7').textContent;
  }

  function showPanels(s) {
    statusMessung = s.messung;
    var lps = s.messung === 1 || s.messung === 4;
    $('lps').hidden = !lps;
    if (lps) {
      var pink = $('pink');
      pink.textContent = s.messung === 4 ? T.pinkOff : T.pinkOn;
      pink.className = s.messung === 4 ? 'btn on' : 'btn';
    }
    var cal = s.messung === 5 && s.kal;
    $('cal').hidden = !cal;
    if (cal) {
      var k = s.kal;
      $('caltitle').textContent = T.cal;
      $('calstep').textContent = T.step + ' ' + k.status;
      $('calmax').textContent = T.max + ': ' + (k.max > 0 ? k.max + ' dB' : '---');
      $('calcrest').textContent = T.crest + ': ' + k.crest.toFixed(1) + ' dB';
      $('calmic').textContent = k.mic > 0 ? T.mic + ' ' + k.mic : '';
      $('calbar').hidden = k.proz < 0;
      var p = Math.max(0, Math.min(100, k.proz));
      $('calfill').style.width = p + '%';
      $('calpct').textContent = p + ' %';
      $('calinfo').textContent = k.info;
    }
  }

  function fetchChanged(s) {
    var jobs = [];
    SLOTS.forEach(function (slot) {
      $('tile' + slot).setAttribute('data-status', String(s.color[slot]));
      if (!last || last.wert[slot] !== s.wert[slot]) {
        jobs.push(post('/GETWERT' + slot).then(function (t) { showValue(slot, t); }));
      }
      if (!last || last.label[slot] !== s.label[slot]) {
        jobs.push(post('/GETLABEL' + slot).then(function (t) { showLabel(slot, t); }));
      }
    });
    if (!last || last.blocks !== s.blocks || ++chainPolls >= CHAIN_POLLS) {
      chainPolls = 0;
      jobs.push(post('/GETCHAIN').then(function (t) {
        var head = t === '---' ? '' : t;
        $('chain').textContent = head;
        $('chain').hidden = !head;
      }));
    }
    if (!last || --rulesDue <= 0) {
      rulesDue = RULES_EVERY;
      jobs.push(post('/GETRULES').then(showRules));
    }
    if (!last || festivalTick++ % FESTIVAL_EVERY === 0) {
      jobs.push(post(german ? '/GETFESTIVALDE' : '/GETFESTIVAL').then(function (t) {
        var f = $('festival');
        var text = t === '---' ? '' : t;
        if (f.textContent !== text) f.textContent = text;
        f.hidden = !text;
      }));
    }
    if (!last || last.info !== s.info) {
      jobs.push(post('/GETHEADER').then(function (t) {
        var name = t === '---' ? '' : t;
        $('event').textContent = name;
        document.title = name ? name + ' - Sonvera 2019' : 'Sonvera 2019';
      }));
    }
    return Promise.all(jobs);
  }

  // The caption, then per watched criterion: rule, criterion, value, unit,
  // allowance, colour (tab separated).
  function showRules(text) {
    if (text === rulesText) return;
    rulesText = text;
    var lines = text === '---' ? [] : text.split('\n');
    var caption = lines.length ? lines.shift() : '';
    var body = $('rulesbody');
    while (body.firstChild) body.removeChild(body.firstChild);
    lines.forEach(function (line) {
      var f = line.split('\t');
      if (f.length < 6) return;
      var tr = document.createElement('tr');
      tr.setAttribute('data-status', f[5]);
      var cells = [['rule', f[0]], ['crit', f[1]], ['value', f[2] + ' ' + f[3]],
                   ['allow', f[4] ? caption + ' ' + f[4] : '']];
      cells.forEach(function (c) {
        var td = document.createElement('td');
        td.className = c[0];
        td.textContent = c[1];
        tr.appendChild(td);
      });
      body.appendChild(tr);
    });
    $('rules').hidden = body.childNodes.length === 0;
  }

  function refusedText(page) {
    try {
      return new DOMParser().parseFromString(page, 'text/html').body.textContent;
    } catch (e) { return T.refused; }
  }

  function poll() {
    post('/GETSTATUS').then(function (text) {
      var s = parseStatus(text);
      if (!s) throw new Error('bad status line');
      $('refused').hidden = true;
      showPanels(s);
      return fetchChanged(s).then(function () {
        last = s;
        setConn('live');
        setTimeout(poll, POLL_MS);
      });
    }).catch(function (e) {
      last = null;  // after a gap everything is fetched again
      if (e && e.message === 'refused') {
        setConn('refused');
        $('refused').textContent = refusedText(e.page);
        $('refused').hidden = false;
        setTimeout(poll, REFUSED_RETRY_MS);
      } else {
        setConn('offline');
        setTimeout(poll, 1000);
      }
    });
  }

  function command(doc) { post(doc).catch(function () {}); }

  $('pink').addEventListener('click', function () {
    command(statusMessung === 4 ? '/STOPPINK' : '/STARTPINK');
  });
  $('peakreset').textContent = T.peakReset;
  $('peakreset').addEventListener('click', function () { command('/PEAKRESET'); });
  $('kalnext').textContent = T.next;
  $('kalrepeat').textContent = T.repeat;
  $('kalcancel').textContent = T.cancel;
  $('kalnext').addEventListener('click', function () { command('/KALNEXT'); });
  $('kalrepeat').addEventListener('click', function () { command('/KALREPEAT'); });
  $('kalcancel').addEventListener('click', function () { command('/KALCANCEL'); });
  setConn('connecting');
  poll();
})();
