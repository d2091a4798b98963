// The page around KLY: it draws the program's 640 x 350 screen on the canvas at 4:3, hands the
// canvas's key events to the program as BIOS key words and its pointer to the PC's mouse, and
// manages the notebooks kept in the browser (list, download, upload, PGN import and export). On a
// phone held upright it shows the board and the text panes as two views of the screen, each the
// page's width, with the message rows as text; on touch devices a text field takes the phone's
// keyboard whenever the program reads text, and a bar of keys stands in for the others. The
// program calls Module.klyPage while it runs (present, nextKey, storageError, ended); window.kly
// is what the page offers its tests.
'use strict';

var Module = (function () {
  const kWidth = 640;
  const kHeight = 350;
  const kFolder = '/notebooks';
  const kExtensions = ['DBF', 'NDX', 'TXT', 'NTX'];  // a notebook's four files
  // The files kept beside a notebook when it has them: its kept games and its training table.
  const kSideExtensions = ['GMS', 'GMX', 'GML', 'TRN', 'TRX'];
  const kAllExtensions = kExtensions.concat(kSideExtensions);
  const kModAlt = 1, kModCtrl = 2, kModMeta = 4, kModAltGraph = 8;

  const canvas = document.getElementById('screen');
  const statusLine = document.getElementById('status');
  const report = document.getElementById('report');
  const messages = document.getElementById('messages');
  const typeHere = document.getElementById('type-here');

  // The views of the upright layout: the board (columns 0-49) and the text panes (columns
  // 50-79), rows 0-21 each; the message rows 22-24 are shown as text.
  const kViews = [
    {canvas: document.getElementById('board-view'), x: 0, y: 0, w: 400, h: 308},
    {canvas: document.getElementById('panes-view'), x: 400, y: 0, w: 240, h: 308},
  ];
  const kMessageRows = [22, 23, 24];
  const upright = window.matchMedia('(max-width: 699px) and (orientation: portrait)');
  // Touch devices get the text field and the key bar.
  const touch = window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  document.body.classList.toggle('touch', touch);

  // The emulated screen, one canvas pixel per screen pixel; the sharp picture is made from it.
  const frame = document.createElement('canvas');
  frame.width = kWidth;
  frame.height = kHeight;
  const frameContext = frame.getContext('2d', {willReadFrequently: true});
  const prescaled = document.createElement('canvas');
  let framesShown = 0;
  let firstScreenMs = null;
  let lastKeyMs = 0;       // when the last key came, and when a frame was last drawn
  let lastFrameMs = 0;
  let ready = false;
  let ended = false;

  function setStatus(text, isError) {
    statusLine.textContent = text;
    statusLine.classList.toggle('error', !!isError);
  }

  function setReport(text, isError) {
    report.textContent = text;
    report.classList.toggle('error', !!isError);
  }

  // ---- The picture: sharp scaling, as in the window. Each screen pixel is enlarged by the
  // smallest whole factor per axis that reaches the canvas's size (nearest neighbour), and linear
  // filtering takes up the remaining fraction, a shrink by less than half, so a blend never spans
  // more than one canvas pixel and every stroke keeps one width. ----

  // A view is drawn at a whole multiple of its part of the screen, at least the size it is shown
  // at, and the browser shrinks it with image-rendering: pixelated: the program's own pixels.
  function drawView(view) {
    const ratio = window.devicePixelRatio || 1;
    const shown = view.canvas.getBoundingClientRect().width * ratio;
    const factor = Math.max(1, Math.ceil(shown / view.w));
    if (view.canvas.width !== view.w * factor || view.canvas.height !== view.h * factor) {
      view.canvas.width = view.w * factor;
      view.canvas.height = view.h * factor;
    }
    const c = view.canvas.getContext('2d');
    c.imageSmoothingEnabled = false;
    c.drawImage(frame, view.x, view.y, view.w, view.h, 0, 0, view.canvas.width, view.canvas.height);
  }

  function draw() {
    if (upright.matches) {
      for (const view of kViews) drawView(view);
      return;
    }
    drawScreen();
  }

  function drawScreen() {
    const rect = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(rect.width * ratio));
    const height = Math.max(1, Math.round(rect.height * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (!ready) return;
    // The factors and the picture's place come from the program's own rule (sharp_scale), which
    // also places the pointer.
    const out = Module._malloc(6 * 4);
    Module._kly_web_layout(width, height, out);
    const [sx, sy, x, y, w, h] = Array.from(Module.HEAP32.subarray(out >> 2, (out >> 2) + 6));
    Module._free(out);
    if (prescaled.width !== kWidth * sx || prescaled.height !== kHeight * sy) {
      prescaled.width = kWidth * sx;
      prescaled.height = kHeight * sy;
    }
    const p = prescaled.getContext('2d');
    p.imageSmoothingEnabled = false;
    p.drawImage(frame, 0, 0, prescaled.width, prescaled.height);
    const c = canvas.getContext('2d');
    c.fillStyle = '#000';
    c.fillRect(0, 0, width, height);
    c.imageSmoothingEnabled = true;
    c.imageSmoothingQuality = 'low';  // bilinear
    c.drawImage(prescaled, x, y, w, h);
  }

  if (typeof ResizeObserver === 'function') {
    const observer = new ResizeObserver(draw);
    observer.observe(canvas);
    for (const view of kViews) observer.observe(view.canvas);
  }
  upright.addEventListener('change', draw);

  // The message rows as page text, for screens too narrow to read them.
  function showMessages() {
    if (!ready) return;
    const rows = Module.UTF8ToString(Module._kly_web_screen_text()).split('\n');
    messages.textContent = kMessageRows.map((r) => (rows[r] || '').trimEnd())
        .filter((line) => line !== '').join('\n');
  }

  // ---- Keys ----

  const keys = [];       // key words not yet read by the program
  let wakeKeyReader = null;
  let wakePoller = null;  // set while a poll for a key waits: ends it early with no key

  // Strings handed to the program's key table live in one buffer of the program's memory.
  let keyBuffer = 0;
  const kKeyBufferSize = 128;

  function keyWord(event) {
    if (!ready) return 0;
    if (!keyBuffer) keyBuffer = Module._malloc(kKeyBufferSize * 2);
    Module.stringToUTF8(event.key || '', keyBuffer, kKeyBufferSize);
    Module.stringToUTF8(event.code || '', keyBuffer + kKeyBufferSize, kKeyBufferSize);
    let mods = 0;
    if (event.altKey) mods |= kModAlt;
    if (event.ctrlKey) mods |= kModCtrl;
    if (event.metaKey) mods |= kModMeta;
    if (event.getModifierState && event.getModifierState('AltGraph')) mods |= kModAltGraph;
    return Module._kly_web_key_word(keyBuffer, keyBuffer + kKeyBufferSize, mods);
  }

  function pushKey(word) {
    if (!word || ended) return;
    lastKeyMs = performance.now();
    keys.push(word);
    if (wakeKeyReader) wakeKeyReader();
  }

  // The key word of a character typed into the text field, 0 for one the program cannot take.
  function charWord(ch) {
    return keyWord({key: ch, code: ''});
  }

  const kEnterWord = 0x1C0D, kEscWord = 0x011B, kBackspaceWord = 0x0E08;

  function canvasKey(event) {
    const word = keyWord(event);
    // The function keys stay the program's while the canvas has the focus (F1 is not the
    // browser's help, F5 does not reload), and so does every key the program reads.
    if (word || /^F([1-9]|10)$/.test(event.key)) event.preventDefault();
    pushKey(word);
  }
  canvas.addEventListener('keydown', canvasKey);
  // A tablet's keyboard while nothing has the focus (a touch leaves it where it was).
  document.addEventListener('keydown', (event) => {
    if (touch && event.target === document.body) canvasKey(event);
  });

  // ---- The text field: the phone's keyboard. A soft keyboard sends most of what it types as
  // input events, not keys: the field's text is compared with what the program has been given,
  // and the difference goes to it as Backspaces and typed characters. Keys of a real keyboard
  // go as on the canvas and leave the text alone. ----

  let given = '';       // the field's text as far as the program has been told
  let readsText = false;

  function clearField() {
    typeHere.value = '';
    given = '';
  }

  typeHere.addEventListener('keydown', (event) => {
    // A key an input method is still working on (Android sends 229 "Unidentified") arrives as
    // input events.
    if (event.isComposing || event.keyCode === 229 || event.key === 'Unidentified' ||
        event.key === 'Process') {
      return;
    }
    const word = keyWord(event);
    if (word || /^F([1-9]|10)$/.test(event.key)) event.preventDefault();
    if (!word) return;
    if (word === kEnterWord || word === kEscWord) {
      clearField();
    } else if (word === kBackspaceWord) {
      given = Array.from(given).slice(0, -1).join('');
      typeHere.value = given;
    }
    pushKey(word);
  });

  typeHere.addEventListener('beforeinput', (event) => {
    if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      event.preventDefault();
      clearField();
      pushKey(kEnterWord);
    } else if (event.inputType === 'deleteContentBackward' && typeHere.value === '') {
      // Nothing left in the field: the Backspace is for the program's own text.
      event.preventDefault();
      pushKey(kBackspaceWord);
    }
  });

  typeHere.addEventListener('input', () => {
    const was = Array.from(given);
    const now = Array.from(typeHere.value);
    let same = 0;
    while (same < was.length && same < now.length && was[same] === now[same]) ++same;
    for (let i = same; i < was.length; ++i) pushKey(kBackspaceWord);
    for (const ch of now.slice(same)) pushKey(charWord(ch));
    given = typeHere.value;
  });

  // Called at each wait of the program: the field takes the focus (and the phone opens its
  // keyboard) while the program reads text, and gives it up after.
  function setReadsText(on) {
    if (on === readsText) return;
    readsText = on;
    document.body.classList.toggle('reading', on);
    clearField();
    if (!touch) return;
    if (on) {
      typeHere.focus();
    } else if (document.activeElement === typeHere) {
      typeHere.blur();
    }
  }

  // ---- The key bar: the keys the screens listen to, for a device without a keyboard ----

  for (const b of document.querySelectorAll('#touch-bar button')) {
    const press = () => {
      const alt = b.dataset.alt;
      pushKey(alt ? keyWord({key: alt.toLowerCase(), code: 'Key' + alt, altKey: true})
                  : keyWord({key: b.dataset.key, code: ''}));
    };
    // The text field keeps the focus (and the phone its keyboard) when a key is tapped. The key
    // goes when the finger lifts on it: a browser need not follow a quick tap with a click.
    let down = null;
    b.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      down = event.pointerId;
    });
    b.addEventListener('mousedown', (event) => event.preventDefault());
    b.addEventListener('pointerup', (event) => {
      if (down !== event.pointerId) return;
      down = null;
      const r = b.getBoundingClientRect();
      if (event.clientX >= r.left && event.clientX <= r.right && event.clientY >= r.top &&
          event.clientY <= r.bottom) {
        press();
      }
    });
    b.addEventListener('pointercancel', () => { down = null; });
    // A button worked from a keyboard (its click has no pointer).
    b.addEventListener('click', (event) => {
      if (event.detail === 0) press();
    });
  }

  // ---- The mouse: presses and releases on the picture go to the PC's mouse, as in the window ----

  const kButtons = {0: 1, 2: 2, 1: 3};  // the browser's left, right, middle -> 1, 2, 3

  function pointer(event, kind) {
    if (!ready || ended) return;
    const rect = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - rect.left) * canvas.width / rect.width);
    const y = Math.floor((event.clientY - rect.top) * canvas.height / rect.height);
    const button = kind === 0 ? 0 : kButtons[event.button];
    if (kind !== 0 && !button) return;
    // A screen that polls for keys and the mouse sees the event at once.
    if (Module._kly_web_pointer(kind, button || 0, x, y) && kind !== 0 && wakePoller) wakePoller();
  }

  // A pointer event on a view: the screen pixel under it (off the view: its nearest edge).
  function viewPointer(view, event, kind) {
    if (!ready || ended) return;
    const rect = view.canvas.getBoundingClientRect();
    const inside = (v, n) => Math.min(Math.max(Math.floor(v), 0), n - 1);
    const x = view.x + inside((event.clientX - rect.left) * view.w / rect.width, view.w);
    const y = view.y + inside((event.clientY - rect.top) * view.h / rect.height, view.h);
    const button = kind === 0 ? 0 : kButtons[event.button];
    if (kind !== 0 && !button) return;
    if (Module._kly_web_pointer_at(kind, button || 0, x, y) && kind !== 0 && wakePoller) wakePoller();
  }

  // With a touch the focus stays where it is (the text field keeps the phone's keyboard).
  function takeFocus(target) {
    if (!touch) target.focus();
  }

  canvas.addEventListener('pointerdown', (event) => {
    takeFocus(canvas);
    canvas.setPointerCapture(event.pointerId);  // the release comes here wherever it happens
    event.preventDefault();
    pointer(event, 1);
  });
  canvas.addEventListener('pointerup', (event) => pointer(event, 2));
  canvas.addEventListener('pointermove', (event) => pointer(event, 0));
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // The board's view takes presses, drags and releases as the screen does. The panes' view lets
  // a finger scroll the page: a touch there is a tap, given when the finger lifts, and nothing
  // when the page scrolled instead (pointercancel).
  for (const view of kViews) {
    const scrolls = view.canvas.id === 'panes-view';
    let tap = null;
    view.canvas.addEventListener('pointerdown', (event) => {
      takeFocus(typeHere);
      if (scrolls && event.pointerType === 'touch') {
        tap = event.pointerId;
        return;
      }
      view.canvas.setPointerCapture(event.pointerId);
      event.preventDefault();
      viewPointer(view, event, 1);
    });
    view.canvas.addEventListener('pointerup', (event) => {
      if (tap !== null) {
        if (tap === event.pointerId) {
          viewPointer(view, event, 0);
          viewPointer(view, event, 1);
          viewPointer(view, event, 2);
        }
        tap = null;
        return;
      }
      viewPointer(view, event, 2);
    });
    view.canvas.addEventListener('pointercancel', () => { tap = null; });
    view.canvas.addEventListener('pointermove', (event) => {
      if (tap === null) viewPointer(view, event, 0);
    });
    view.canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // ---- What the program calls ----

  const page = {
    present(pixels, width, height) {
      frameContext.putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
      draw();
      showMessages();
      ++framesShown;
      lastFrameMs = performance.now();
      if (firstScreenMs === null) {
        firstScreenMs = performance.now();
        setStatus(touch ? 'KLY is ready: tap the board, the keys and the text field.'
                        : 'KLY is ready: click the screen and type.');
        refreshList();
      }
    },
    // A key word, or -1 when timeoutMs (>= 0) passes first; text: the program reads text.
    nextKey(timeoutMs, text) {
      setReadsText(!!text);
      if (keys.length) return Promise.resolve(keys.shift());
      return new Promise((resolve) => {
        let timer = null;
        const finish = (word) => {
          wakeKeyReader = null;
          wakePoller = null;
          if (timer !== null) clearTimeout(timer);
          resolve(word);
        };
        wakeKeyReader = () => finish(keys.shift());
        if (timeoutMs >= 0) {
          wakePoller = () => finish(-1);
          timer = setTimeout(() => finish(-1), timeoutMs);
        }
      });
    },
    storageError(text) {
      setStatus(text, true);
    },
    ended(status) {
      ended = true;
      setStatus('KLY has ended' + (status ? ' (status ' + status + ')' : '') + '. ');
      const again = document.createElement('button');
      again.textContent = 'Start KLY again';
      again.addEventListener('click', () => location.reload());
      statusLine.appendChild(again);
      refreshList();
    },
  };

  // ---- Notebooks ----

  function split(name) {
    const dot = name.lastIndexOf('.');
    if (dot <= 0) return null;
    return {base: name.slice(0, dot), ext: name.slice(dot + 1).toUpperCase()};
  }

  // {BASE: {name, files: {DBF: 'games.dbf', ...}}} for every stored set that has a moves table.
  function notebooks() {
    const found = {};
    let names = [];
    try {
      names = Module.FS.readdir(kFolder);
    } catch (e) {
      return found;
    }
    for (const name of names) {
      const parts = split(name);
      if (!parts || !kAllExtensions.includes(parts.ext)) continue;
      if (!Module.FS.isFile(Module.FS.stat(kFolder + '/' + name).mode)) continue;
      const key = parts.base.toUpperCase();
      found[key] = found[key] || {name: parts.base, files: {}};
      found[key].files[parts.ext] = name;
      if (parts.ext === 'DBF') found[key].name = parts.base;
    }
    for (const key of Object.keys(found)) {
      if (!found[key].files.DBF) delete found[key];
    }
    return found;
  }

  // The notebooks the program has open now (upper-case base names).
  function openNotebooks() {
    const open = new Set();
    for (const stream of Module.FS.streams || []) {
      if (!stream || !stream.path || !stream.path.startsWith(kFolder + '/')) continue;
      const parts = split(stream.path.slice(kFolder.length + 1));
      if (parts) open.add(parts.base.toUpperCase());
    }
    return open;
  }

  function readFile(name) {
    return Module.FS.readFile(kFolder + '/' + name);
  }

  function offerDownload(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], {type: type || 'application/octet-stream'}));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function button(text, action) {
    const b = document.createElement('button');
    b.textContent = text;
    b.addEventListener('click', action);
    return b;
  }

  function refreshList() {
    if (!ready) return;
    const body = document.querySelector('#notebook-list tbody');
    body.textContent = '';
    const all = notebooks();
    const open = openNotebooks();
    const keys = Object.keys(all).sort();
    document.getElementById('no-notebooks').hidden = keys.length > 0;
    for (const key of keys) {
      const nb = all[key];
      const row = body.insertRow();
      row.dataset.notebook = key;
      row.insertCell().textContent = nb.name + (open.has(key) ? ' (open in KLY)' : '');
      const files = kAllExtensions.filter((e) => nb.files[e]).map((e) => {
        const size = Module.FS.stat(kFolder + '/' + nb.files[e]).size;
        return nb.files[e] + ' ' + size + ' bytes';
      });
      row.insertCell().textContent = files.join(', ');
      const down = row.insertCell();
      down.appendChild(button('zip', () => downloadZip(key, false)));
      if (canShareFiles) down.appendChild(button('share', () => downloadZip(key, true)));
      for (const e of kExtensions) {
        if (nb.files[e]) down.appendChild(button(e, () => offerDownload(nb.files[e], readFile(nb.files[e]))));
      }
      const exports = row.insertCell();
      exports.appendChild(button('PGN', () => exportPgn(key, false)));
      if (canShareFiles) exports.appendChild(button('share', () => exportPgn(key, true)));
    }
  }

  // A zip archive (stored, not compressed) of the notebook's files.
  function zipOf(entries) {
    const crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
    const crc32 = (bytes) => {
      let c = 0xFFFFFFFF;
      for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
      return (c ^ 0xFFFFFFFF) >>> 0;
    };
    const now = new Date();
    const dosTime = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
    const dosDate = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
    const parts = [];
    const central = [];
    let offset = 0;
    for (const {name, bytes} of entries) {
      const nameBytes = new TextEncoder().encode(name);
      const crc = crc32(bytes);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 10, true);
      local.setUint16(10, dosTime, true);
      local.setUint16(12, dosDate, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, bytes.length, true);
      local.setUint32(22, bytes.length, true);
      local.setUint16(26, nameBytes.length, true);
      parts.push(new Uint8Array(local.buffer), nameBytes, bytes);
      const dir = new DataView(new ArrayBuffer(46));
      dir.setUint32(0, 0x02014b50, true);
      dir.setUint16(4, 20, true);
      dir.setUint16(6, 10, true);
      dir.setUint16(12, dosTime, true);
      dir.setUint16(14, dosDate, true);
      dir.setUint32(16, crc, true);
      dir.setUint32(20, bytes.length, true);
      dir.setUint32(24, bytes.length, true);
      dir.setUint16(28, nameBytes.length, true);
      dir.setUint32(42, offset, true);
      central.push(new Uint8Array(dir.buffer), nameBytes);
      offset += 30 + nameBytes.length + bytes.length;
    }
    const centralSize = central.reduce((n, p) => n + p.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, new Uint8Array(end.buffer)], {type: 'application/zip'});
  }

  function downloadZip(key, share) {
    const nb = notebooks()[key];
    if (!nb) return setReport('There is no notebook ' + key + '.', true);
    const entries = kAllExtensions.filter((e) => nb.files[e])
        .map((e) => ({name: nb.files[e], bytes: readFile(nb.files[e])}));
    (share ? offerShare : offerDownload)(nb.name + '.zip', zipOf(entries), 'application/zip');
  }

  // A phone's share sheet (to mail, a cloud folder ...), where the browser has one for files.
  const canShareFiles = touch && typeof navigator.canShare === 'function' &&
      navigator.canShare({files: [new File(['x'], 'x.pgn', {type: 'application/vnd.chess-pgn'})]});

  function offerShare(name, bytes, type) {
    const file = new File([bytes], name, {type});
    navigator.share({files: [file], title: name}).catch((e) => {
      if (e.name !== 'AbortError') setReport('Cannot share ' + name + ': ' + e.message, true);
    });
  }

  // The engine serves one caller at a time: the page's import and export wait until the program
  // has closed its notebook (Esc in the move list brings back the file-name prompt).
  function engineBusy() {
    if (openNotebooks().size === 0) return false;
    setReport('Close the notebook in KLY first (Esc in the move list), then try again.', true);
    return true;
  }

  function callProgram(fn, ...texts) {
    const pointers = texts.map((t) => {
      const size = Module.lengthBytesUTF8(t) + 1;
      const p = Module._malloc(size);
      Module.stringToUTF8(t, p, size);
      return p;
    });
    try {
      return Module.UTF8ToString(fn(...pointers));
    } finally {
      pointers.forEach((p) => Module._free(p));
    }
  }

  function exportPgn(key, share) {
    if (engineBusy()) return;
    const nb = notebooks()[key];
    if (!nb) return setReport('There is no notebook ' + key + '.', true);
    const out = '/tmp/kly-export.pgn';
    const answer = callProgram(Module._kly_web_export_pgn, nb.name, out);
    const ok = answer.startsWith('ok\n');
    setReport('Export of ' + nb.name + ': ' + answer.slice(answer.indexOf('\n') + 1), !ok);
    if (!ok) return;
    const text = Module.FS.readFile(out);
    Module.FS.unlink(out);
    (share ? offerShare : offerDownload)(nb.name + '.pgn', text, 'application/vnd.chess-pgn');
  }

  async function flushStorage() {
    const storage = Module.klyStorage;
    if (!storage) return '';
    return storage.flush();
  }

  async function importPgn(file) {
    if (engineBusy()) return false;
    const name = document.getElementById('import-name').value.trim();
    if (!/^[A-Za-z0-9_-]{1,32}$/.test(name)) {
      setReport('A notebook name is letters, digits, _ and -.', true);
      return false;
    }
    const path = '/tmp/kly-import.pgn';
    Module.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
    const answer = callProgram(Module._kly_web_import_pgn, name, path, file.name);
    Module.FS.unlink(path);
    const ok = answer.startsWith('ok\n');
    const err = await flushStorage();
    setReport('Import of ' + file.name + ' into ' + name + ': ' +
              answer.slice(answer.indexOf('\n') + 1) + (err ? '\n' + err : ''), !ok || !!err);
    refreshList();
    return ok && !err;
  }

  // The files of a zip archive, stored or deflated, as [{name, bytes}] (folders left out, each
  // file by its name without its folders); throws with the reason when it cannot be read.
  async function unzip(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); --i) {
      if (view.getUint32(i, true) === 0x06054b50) {
        end = i;
        break;
      }
    }
    if (end < 0) throw new Error('it is not a zip archive');
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const out = [];
    for (let n = 0; n < count; ++n) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) {
        throw new Error('its list of files is damaged');
      }
      const method = view.getUint16(at + 10, true);
      const packed = view.getUint32(at + 20, true);
      const size = view.getUint32(at + 24, true);
      const nameLength = view.getUint16(at + 28, true);
      const extra = view.getUint16(at + 30, true);
      const comment = view.getUint16(at + 32, true);
      const local = view.getUint32(at + 42, true);
      const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
      at += 46 + nameLength + extra + comment;
      if (name.endsWith('/')) continue;
      if (local + 30 > bytes.length || view.getUint32(local, true) !== 0x04034b50) {
        throw new Error(name + ' in it is damaged');
      }
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      const data = bytes.subarray(start, start + packed);
      let content;
      if (method === 0) {
        content = data;
      } else if (method === 8 && typeof DecompressionStream === 'function') {
        const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
        content = new Uint8Array(await new Response(stream).arrayBuffer());
      } else {
        throw new Error(name + ' in it is packed in a way this page cannot read');
      }
      if (content.length !== size) throw new Error(name + ' in it is damaged');
      out.push({name: name.slice(name.lastIndexOf('/') + 1), bytes: content});
    }
    return out;
  }

  // The chosen files, a zip archive's files in its place, as [{name, bytes}]; null (and the
  // reason reported) when an archive cannot be read.
  async function chosenFiles(fileList) {
    const out = [];
    for (const f of Array.from(fileList)) {
      const bytes = new Uint8Array(await f.arrayBuffer());
      if (!/\.zip$/i.test(f.name)) {
        out.push({name: f.name, bytes});
        continue;
      }
      try {
        out.push(...(await unzip(bytes)).filter((e) => !e.name.startsWith('._')));
      } catch (e) {
        setReport(f.name + ' cannot be read: ' + e.message + '.', true);
        return null;
      }
    }
    return out;
  }

  // Writes an uploaded set of notebook files (or a zip of them, as the page downloads it): all
  // four, of one base name, replacing the stored files of that notebook (in any letter case)
  // unless the program has it open.
  async function upload(fileList) {
    const chosen = await chosenFiles(fileList);
    if (!chosen) return false;
    // The desktop program's clean-close marks (NAME.NDX.clean) describe the files where they were
    // written; they are left behind, and the page's own open checks the uploaded indexes.
    const files = chosen.filter((f) => !/\.(NDX|NTX|GMX|TRX)\.clean$/i.test(f.name));
    const sets = {};
    for (const f of files) {
      const parts = split(f.name);
      if (!parts || !kAllExtensions.includes(parts.ext) || !/^[A-Za-z0-9_-]{1,32}$/.test(parts.base)) {
        setReport(f.name + ' is not a notebook file (NAME.DBF, .NDX, .TXT or .NTX, or the .GMS, .GMX, .GML, .TRN and .TRX kept beside one).', true);
        return false;
      }
      const key = parts.base.toUpperCase();
      sets[key] = sets[key] || {name: parts.base, files: {}};
      if (sets[key].files[parts.ext]) {
        setReport('Two ' + parts.ext + ' files for ' + parts.base + '.', true);
        return false;
      }
      sets[key].files[parts.ext] = f;
    }
    const open = openNotebooks();
    for (const key of Object.keys(sets)) {
      const missing = kExtensions.filter((e) => !sets[key].files[e]);
      if (missing.length) {
        setReport('Notebook ' + sets[key].name + ' needs its ' + missing.join(', ') +
                  ' file' + (missing.length > 1 ? 's' : '') + ' too: choose all four together.', true);
        return false;
      }
      if (open.has(key)) {
        setReport('Notebook ' + sets[key].name + ' is open in KLY: close it first (Esc in the move list).', true);
        return false;
      }
    }
    const stored = notebooks();
    const replaced = Object.keys(sets).filter((key) => stored[key]).map((key) => stored[key].name);
    if (replaced.length && !window.confirm('Replace the stored notebook ' + replaced.join(', ') +
                                           ' with the uploaded files?')) {
      setReport('Nothing uploaded.');
      return false;
    }
    for (const key of Object.keys(sets)) {
      const old = stored[key];
      if (old) {
        for (const e of kAllExtensions) {
          if (!old.files[e]) continue;
          Module.FS.unlink(kFolder + '/' + old.files[e]);
          if (['NDX', 'NTX', 'GMX', 'TRX'].includes(e)) {
            try { Module.FS.unlink(kFolder + '/' + old.files[e] + '.clean'); } catch (_) {}
          }
        }
      }
      for (const e of kAllExtensions) {
        if (!sets[key].files[e]) continue;
        Module.FS.writeFile(kFolder + '/' + sets[key].name + '.' + e, sets[key].files[e].bytes);
      }
    }
    const err = await flushStorage();
    setReport(err ? err : 'Uploaded ' + Object.values(sets).map((s) => s.name).join(', ') + '.', !!err);
    refreshList();
    return !err;
  }

  document.getElementById('upload').addEventListener('change', async (event) => {
    if (ready && event.target.files.length) await upload(event.target.files);
    event.target.value = '';
  });
  document.getElementById('import-pgn').addEventListener('change', async (event) => {
    if (ready && event.target.files.length) await importPgn(event.target.files[0]);
    event.target.value = '';
  });

  // ---- For the page's tests ----

  window.kly = {
    firstScreenMs: () => firstScreenMs,
    framesShown: () => framesShown,
    // Milliseconds from the last key to the frame drawn after it.
    keyToFrameMs: () => lastFrameMs - lastKeyMs,
    // True while the program waits for a key that has not come (or has ended).
    idle: () => ended || (keys.length === 0 && wakeKeyReader !== null),
    // True while the program reads typed text (the text field has the phone's keyboard).
    readsText: () => readsText,
    upright: () => upright.matches,
    screenText: () => (ready ? Module.UTF8ToString(Module._kly_web_screen_text()) : ''),
    framePixels: () => Array.from(frameContext.getImageData(0, 0, kWidth, kHeight).data),
    notebooks: () => Object.values(notebooks()).map((n) => ({name: n.name, files: n.files})),
    openNotebooks: () => Array.from(openNotebooks()),
    // True once the service worker serves the page (it then starts without a network).
    offline: () => !!(navigator.serviceWorker && navigator.serviceWorker.controller),
  };

  // ---- Offline: the service worker keeps the page's files (kly_worker.js) ----

  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('kly_worker.js').catch((e) => {
        console.warn('KLY will need the network at its next start: ' + e);
      });
    });
  }

  return {
    klyPage: page,
    klyOnStorage: (err) => {
      if (err) setStatus('Cannot store the notebooks in this browser: ' + err, true);
      refreshList();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // The notebooks are one folder that each tab keeps in memory and writes back whole: a second
    // tab writing its older copy would undo the first's changes. So one tab runs KLY at a time.
    preRun: [() => {
      if (!navigator.locks) return;
      Module.addRunDependency('kly-one-tab');
      let granted = false;
      setTimeout(() => {
        if (!granted) {
          setStatus('KLY is open in another tab of this browser; it starts here when that tab ' +
                    'is closed.', true);
        }
      }, 1000);
      navigator.locks.request('kly-notebooks', () => {
        granted = true;
        setStatus('Loading KLY\u2026');
        Module.removeRunDependency('kly-one-tab');
        return new Promise(() => {});  // held while the tab lives
      });
    }],
    onRuntimeInitialized: () => {
      ready = true;
      if (!touch) (upright.matches ? typeHere : canvas).focus();
    },
    onAbort: (what) => setStatus('KLY stopped: ' + what, true),
  };
})();
