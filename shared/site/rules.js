// The rules a published site applies exactly as the program that wrote it: the folding of search texts,
// the sort key of a text, the reading of a card layout and the bucket of a card id. No page element is
// touched, so the script runs the same in a browser and in a script runtime without a window.
(function (global) {
  "use strict";

  // ---- Folding ----

  function hex(text) {
    return parseInt(text, 16);
  }

  function mappings(text) {
    const map = new Map();
    for (const entry of String(text || "").split(/\s+/)) {
      if (!entry) continue;
      const [key, pieces] = entry.split(">");
      map.set(hex(key), (pieces || "").split("+").filter(Boolean).map(hex));
    }
    return map;
  }

  function ranges(text) {
    const list = [];
    for (const entry of String(text || "").split(/\s+/)) {
      if (!entry) continue;
      const [span, value] = entry.split(":");
      const [first, last] = span.split("-");
      list.push([hex(first), last === undefined ? hex(first) : hex(last), value === undefined ? 0 : Number(value)]);
    }
    return list;
  }

  // The value of the range holding the scalar, or undefined.
  function rangeValue(list, scalar) {
    let low = 0;
    let high = list.length - 1;
    let found = -1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (list[middle][0] <= scalar) {
        found = middle;
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    if (found < 0 || scalar > list[found][1]) return undefined;
    return list[found][2];
  }

  function foldingTables(object) {
    return {
      singles: mappings(object.singles),
      decomposingMarks: mappings(object.decomposingMarks),
      extending: ranges(object.extending),
      classes: ranges(object.combiningClasses),
      romanEnd: object.romanEnd,
      firstMark: object.firstMark,
      plainLetters: object.plainLetters || [],
    };
  }

  const NONE = 0;
  const DROPPING = 1;
  const FILTERING = 2;
  const KEEPING = 3;

  function isAscii(text) {
    for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) > 127) return false;
    return true;
  }

  function lowerAscii(scalar) {
    return scalar >= 65 && scalar <= 90 ? scalar + 32 : scalar;
  }

  function fold(tables, text) {
    text = String(text);
    if (isAscii(text)) return text.replace(/[A-Z]/g, (c) => c.toLowerCase());
    const classOf = (scalar) => rangeValue(tables.classes, scalar) || 0;
    const output = [];
    let held = [];
    let state = NONE;
    let start = 0;
    const flush = () => {
      if (!held.length) return;
      let first = 0;
      while (first < held.length && classOf(held[first]) === 0) first++;
      const head = held.slice(0, first);
      const rest = held.slice(first).map((scalar, i) => [classOf(scalar), i, scalar]);
      rest.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
      for (const scalar of head) output.push(scalar);
      for (const entry of rest) output.push(entry[2]);
      held = [];
    };
    for (const character of text) {
      let scalar = character.codePointAt(0);
      if (scalar >= 0xd800 && scalar <= 0xdfff) scalar = 0xfffd;
      if (state !== NONE && scalar >= tables.firstMark && rangeValue(tables.extending, scalar) !== undefined) {
        if (state === DROPPING) continue;
        const pieces = tables.decomposingMarks.get(scalar) || [scalar];
        for (const piece of pieces) {
          if (state === FILTERING && piece < tables.romanEnd) continue;
          if (!held.length) held = output.splice(start);
          held.push(piece);
        }
        state = KEEPING;
        continue;
      }
      flush();
      start = output.length;
      if (scalar < 128) {
        output.push(lowerAscii(scalar));
        state = scalar === 0 ? NONE : DROPPING;
      } else if (tables.singles.has(scalar)) {
        const pieces = tables.singles.get(scalar);
        for (const piece of pieces) output.push(piece);
        state = pieces.length && pieces[0] < tables.romanEnd ? DROPPING : KEEPING;
      } else {
        output.push(scalar);
        state = scalar < tables.romanEnd ? DROPPING : FILTERING;
      }
    }
    flush();
    let folded = String.fromCodePoint(...output.filter((s) => s < 0xd800 || (s > 0xdfff && s <= 0x10ffff)));
    for (const [letter, plain] of tables.plainLetters) folded = folded.split(letter).join(plain);
    return folded;
  }

  // ---- Sort keys ----

  const NEGATIVE_DATE = /^-([0-9]{4})-[0-9]{2}-[0-9]{2}$/;

  // Folded, every run of fewer than 20 ASCII digits padded with zeros to 20; a negative date
  // "-YYYY-MM-DD" written with 9999 - YYYY so that older years come first. Keys compare as UTF-8 bytes.
  function sortKey(tables, text) {
    text = String(text);
    const negative = NEGATIVE_DATE.exec(text);
    const base = negative ? "-" + String(9999 - Number(negative[1])).padStart(4, "0") + text.slice(5) : fold(tables, text);
    return base.replace(/[0-9]+/g, (run) => (run.length < 20 ? run.padStart(20, "0") : run));
  }

  // ---- Layouts ----

  function copyLayout(layout) {
    return {
      columns: layout.columns,
      tabs: (layout.tabs || []).map((tab) => ({ title: tab.title, items: tab.items.map((item) => Object.assign({}, item)) })),
    };
  }

  function readingOrder(items) {
    return items.map((_, i) => i).sort((a, b) => items[a].y - items[b].y || items[a].x - items[b].x || a - b);
  }

  function overlap(a, b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  }

  function settle(items, columns, keeping) {
    for (const item of items) {
      item.w = Math.min(item.w, columns);
      item.x = Math.max(0, Math.min(item.x, columns - item.w));
    }
    const placed = keeping !== undefined && keeping !== null && keeping < items.length ? [items[keeping]] : [];
    for (const i of readingOrder(items)) {
      if (placed.length && i === keeping) continue;
      const item = items[i];
      for (;;) {
        const hit = placed.filter((other) => overlap(item, other));
        if (!hit.length) break;
        item.y = Math.min(...hit.map((other) => other.y + other.h));
      }
      placed.push(item);
    }
    let bottom = 0;
    for (const item of items) bottom = Math.max(bottom, item.y + item.h);
    for (let row = 0; row < bottom; ) {
      const covering = items.filter((item) => item.y <= row && row < item.y + item.h);
      if (covering.length) {
        row = Math.max(...covering.map((item) => item.y + item.h));
        continue;
      }
      const below = items.filter((item) => item.y > row);
      const next = below.length ? Math.min(...below.map((item) => item.y)) : bottom;
      const gap = next - row;
      for (const item of below) item.y -= gap;
      bottom -= gap;
    }
    return items;
  }

  function known(layout, fields) {
    const set = fields instanceof Set ? fields : new Set(fields);
    const out = copyLayout(layout);
    for (const tab of out.tabs) {
      tab.items = tab.items.filter((item) => item.field === undefined || set.has(item.field));
      settle(tab.items, out.columns);
    }
    if (!out.tabs.length) out.tabs.push({ title: "", items: [] });
    return out;
  }

  function shown(layout, fields) {
    const placedIds = new Set();
    for (const tab of layout.tabs || []) for (const item of tab.items) if (item.field !== undefined) placedIds.add(item.field);
    const out = known(layout, fields);
    const first = out.tabs[0].items;
    let row = 0;
    for (const item of first) row = Math.max(row, item.y + item.h);
    for (const field of fields) {
      if (placedIds.has(field)) continue;
      placedIds.add(field);
      first.push({ field: field, x: 0, y: row, w: out.columns, h: 1 });
      row++;
    }
    return out;
  }

  function remove(layout, tab, indexes) {
    const out = copyLayout(layout);
    const items = out.tabs[tab] ? out.tabs[tab].items : null;
    if (!items) return out;
    const unique = Array.from(new Set(indexes)).filter((i) => i < items.length).sort((a, b) => b - a);
    for (const i of unique) items.splice(i, 1);
    settle(items, out.columns);
    return out;
  }

  function normalize(layout) {
    const out = copyLayout(layout);
    for (const tab of out.tabs) {
      for (const item of tab.items) {
        item.w = Math.max(1, Math.min(item.w, out.columns));
        item.h = Math.max(1, item.h);
        item.x = Math.max(0, Math.min(item.x, out.columns - item.w));
        item.y = Math.max(0, item.y);
      }
      const seen = new Set();
      const dropped = new Set();
      for (const i of readingOrder(tab.items)) {
        const field = tab.items[i].field;
        if (field === undefined) continue;
        if (seen.has(field)) dropped.add(i);
        seen.add(field);
      }
      tab.items = tab.items.filter((_, i) => !dropped.has(i));
      settle(tab.items, out.columns);
    }
    return out;
  }

  function spread(layout) {
    const out = copyLayout(layout);
    for (const tab of out.tabs) {
      const items = tab.items;
      const free = (self, column) =>
        column >= 0 &&
        column < out.columns &&
        items.every((other) => other === self || !(other.x <= column && column < other.x + other.w && other.y < self.y + self.h && self.y < other.y + other.h));
      for (const i of readingOrder(items)) {
        const item = items[i];
        while (free(item, item.x - 1)) {
          item.x--;
          item.w++;
        }
        while (free(item, item.x + item.w)) item.w++;
      }
    }
    return out;
  }

  // ---- Buckets ----

  const encoder = typeof TextEncoder === "function" ? new TextEncoder() : null;

  // The 32-bit FNV-1a hash of the id's UTF-8 bytes, masked by the bucket count (a power of two).
  function bucketOf(id, buckets) {
    const bytes = encoder.encode(String(id));
    let hash = 0x811c9dc5;
    for (const byte of bytes) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
    return (hash & (buckets - 1)) >>> 0;
  }

  // ---- Colours ----

  function channels(hex) {
    return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  }

  function hexOf(rgb) {
    return "#" + rgb.map((c) => Math.round(c).toString(16).padStart(2, "0")).join("");
  }

  // `share` of the first colour and the rest of the second, component by component, as CSS's
  // color-mix(in srgb) mixes them.
  function mix(first, share, second) {
    const a = channels(first);
    const b = channels(second);
    return hexOf(a.map((c, i) => c * share + b[i] * (1 - share)));
  }

  function luminance(hex) {
    const [r, g, b] = channels(hex).map((c) => {
      const v = c / 255;
      return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  }

  function contrast(first, second) {
    const [light, dark] = [luminance(first), luminance(second)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  }

  // The accent mixed with `toward` (black on a light page, white on a dark one), keeping as much of the
  // accent as leaves text in it readable (4.5:1) on every one of `backgrounds`.
  function readableAccent(accent, toward, backgrounds, most) {
    for (let share = most; share > 0; share -= 0.02) {
      const ink = mix(accent, share, toward);
      if (backgrounds.every((background) => contrast(ink, background) >= 4.5)) return ink;
    }
    return toward;
  }

  const site = global.quillexSite || (global.quillexSite = {});
  site.rules = { foldingTables, fold, sortKey, known, shown, remove, normalize, spread, settle, bucketOf, mix, contrast, readableAccent };
})(typeof window !== "undefined" ? window : globalThis);
