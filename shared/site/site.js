// The program of a published collection site: the home with its shelves of lists, the column of lists,
// each list as a table or as tiles with its groups, the search as it is typed, each card on its family's
// layout, and a viewer of large images. Data files arrive as calls of `window.quillexSite`; every text of
// the collection is put into the page as text, never as markup.
(function () {
  "use strict";

  const COMPACT_WIDTH = 600;
  const SEARCH_DELAY = 200;
  const SWIPE = 50;
  const COVERS = 4;
  const VIEWS = ["grid", "gallery", "table"];
  const FORMAT = 1;
  const COLOR = /^#[0-9a-fA-F]{6}$/;
  const DEFAULT_ACCENT = "#f7941d";

  const site = window.quillexSite || (window.quillexSite = {});
  const rules = site.rules;

  const state = {
    texts: {},
    root: null,
    lists: null,
    listById: new Map(),
    pending: new Map(),
    folding: null,
    searches: [],
    searchLoad: null,
    order: null,
    token: 0,
    kind: "wide",
    current: null,
    kept: null,
    sideLinks: new Map(),
    headWatch: null,
    steps: null,
  };

  // ---- Texts and elements ----

  function t(key, values) {
    let text = Object.prototype.hasOwnProperty.call(state.texts, key) ? state.texts[key] : key;
    for (const name in values || {}) text = text.split("{" + name + "}").join(String(values[name]));
    return text;
  }

  function el(tag, attributes, children) {
    const node = document.createElement(tag);
    for (const name in attributes || {}) {
      const value = attributes[name];
      if (value === undefined || value === null || value === false) continue;
      if (name === "class") node.className = value;
      else if (name === "text") node.textContent = value;
      else if (name.startsWith("on")) node.addEventListener(name.slice(2), value);
      else node.setAttribute(name, value === true ? "" : value);
    }
    for (const child of children || []) if (child) node.append(child);
    return node;
  }

  function svg(boxes) {
    const ns = "http://www.w3.org/2000/svg";
    const icon = document.createElementNS(ns, "svg");
    icon.setAttribute("viewBox", "0 0 16 16");
    icon.setAttribute("class", "qlx-view-icon");
    icon.setAttribute("aria-hidden", "true");
    for (const [x, y, w, h] of boxes) {
      const box = document.createElementNS(ns, "rect");
      box.setAttribute("x", x);
      box.setAttribute("y", y);
      box.setAttribute("width", w);
      box.setAttribute("height", h);
      box.setAttribute("rx", "1.2");
      icon.append(box);
    }
    return icon;
  }

  const ICONS = {
    grid: [[1, 1, 6, 6], [9, 1, 6, 6], [1, 9, 6, 6], [9, 9, 6, 6]],
    gallery: [[1, 1, 14, 9], [1, 12, 4, 3], [6, 12, 4, 3], [11, 12, 4, 3]],
    table: [[1, 2, 14, 2.4], [1, 6.8, 14, 2.4], [1, 11.6, 14, 2.4]],
  };

  // ---- Addresses ----

  function decode(value) {
    try {
      return decodeURIComponent(value);
    } catch (error) {
      return value;
    }
  }

  function parse(hash) {
    const route = {};
    const rest = String(hash || "").replace(/^#\/?/, "");
    const pieces = rest ? rest.split("/") : [];
    for (let i = 0; i + 1 < pieces.length; i += 2) {
      const name = pieces[i];
      const value = decode(pieces[i + 1]);
      if (name === "list" && value) route.list = value;
      else if (name === "view" && VIEWS.includes(value)) route.view = value;
      else if (name === "search" && value.trim()) route.text = value;
      else if (name === "card" && value) route.card = value;
    }
    return route;
  }

  function address(route) {
    const parts = [];
    if (route.list) parts.push("list", encodeURIComponent(route.list));
    if (route.view) parts.push("view", route.view);
    if (route.text && route.text.trim()) parts.push("search", encodeURIComponent(route.text));
    if (route.card) parts.push("card", encodeURIComponent(route.card));
    return "#/" + parts.join("/");
  }

  function replaceAddress(route) {
    history.replaceState(null, "", address(route));
    routePage();
  }

  // ---- Loading ----

  function load(key, path) {
    if (state.pending.has(key)) return state.pending.get(key).promise;
    const entry = {};
    entry.promise = new Promise((resolve, reject) => {
      entry.resolve = resolve;
      entry.reject = reject;
    });
    state.pending.set(key, entry);
    const script = el("script", { src: path });
    script.addEventListener("error", () => {
      state.pending.delete(key);
      script.remove();
      entry.reject(new Error(path));
    });
    document.head.append(script);
    return entry.promise;
  }

  function received(key, value) {
    const entry = state.pending.get(key);
    if (entry) entry.resolve(value);
  }

  site.strings = (texts) => {
    state.texts = texts || {};
  };
  site.lists = (lists) => received("lists", lists);
  site.order = (list, order) => received("order:" + list, order);
  site.rows = (list, slice, rows) => received("rows:" + list + ":" + slice, rows);
  site.cards = (bucket, cards) => received("cards:" + bucket, cards);
  site.search = (bucket, texts) => received("search:" + bucket, texts);
  site.folding = (folding) => received("folding", folding);
  site.root = start;

  function bucketCards(bucket) {
    return load("cards:" + bucket, state.root.cards[bucket]);
  }

  async function cardsOf(codes) {
    const places = state.lists.places;
    const buckets = Array.from(new Set(codes.map((code) => Math.floor(code / places))));
    const loaded = new Map();
    await Promise.all(buckets.map(async (bucket) => loaded.set(bucket, await bucketCards(bucket))));
    return codes.map((code) => loaded.get(Math.floor(code / places))[code % places]);
  }

  async function cardAt(id) {
    const bucket = rules.bucketOf(id, state.root.buckets);
    const cards = await bucketCards(bucket);
    const index = cards.findIndex((card) => card.id === id);
    if (index < 0) return null;
    return { card: cards[index], code: bucket * state.lists.places + index };
  }

  function orderOf(list) {
    return load("order:" + list.index, list.order);
  }

  async function rowsAt(list, positions) {
    const size = state.lists.slice;
    const slices = Array.from(new Set(positions.map((p) => Math.floor(p / size))));
    const loaded = new Map();
    await Promise.all(
      slices.map(async (slice) => loaded.set(slice, await load("rows:" + list.index + ":" + slice, list.rows[slice])))
    );
    const groups = new Map();
    for (const slice of loaded.values()) for (const [g, name, count] of slice.groups || []) groups.set(g, { name, count });
    return { rows: positions.map((p) => loaded.get(Math.floor(p / size)).rows[p % size]), groups };
  }

  async function everyCard() {
    if (state.order) return state.order;
    const lists = state.lists.lists.filter((list) => !list.family);
    const orders = await Promise.all(lists.map(orderOf));
    const seen = new Set();
    const codes = [];
    for (const order of orders) {
      for (const code of order.codes) {
        if (seen.has(code)) continue;
        seen.add(code);
        codes.push(code);
      }
    }
    state.order = codes;
    return codes;
  }

  async function placesOf(list, holds, once) {
    const total = list.places !== undefined ? list.places : list.count;
    if (!holds && (list.places === undefined || !once)) {
      return { positions: Array.from({ length: total }, (_, i) => i), counts: null, found: list.count };
    }
    const order = await orderOf(list);
    const positions = [];
    const counts = holds ? new Map() : null;
    const met = new Set();
    const passed = new Set();
    order.codes.forEach((code, p) => {
      if (holds && !holds(code)) return;
      const already = met.has(code);
      met.add(code);
      passed.add(code);
      if (once && already) return;
      positions.push(p);
      if (counts && order.groups) counts.set(order.groups[p], (counts.get(order.groups[p]) || 0) + 1);
    });
    return { positions, counts, found: passed.size };
  }

  // ---- Search ----

  function searchIndex() {
    if (state.searchLoad) return state.searchLoad;
    const form = document.querySelector(".qlx-search");
    if (form) {
      form.classList.add("qlx-loading");
      form.title = t("site.searchLoading");
    }
    const done = () => {
      if (form) {
        form.classList.remove("qlx-loading");
        form.removeAttribute("title");
      }
    };
    state.searchLoad = (async () => {
      const folding = await load("folding", state.root.folding);
      state.folding = state.folding || rules.foldingTables(folding);
      state.searches = await Promise.all(state.root.search.map((path, bucket) => load("search:" + bucket, path)));
    })().then(done, (error) => {
      done();
      state.searchLoad = null;
      throw error;
    });
    return state.searchLoad;
  }

  async function matcher(text) {
    await searchIndex();
    const wanted = rules.fold(state.folding, text.trim());
    const places = state.lists.places;
    return (code) => {
      const texts = state.searches[Math.floor(code / places)];
      const searched = texts ? texts[code % places] : undefined;
      return typeof searched === "string" && searched.includes(wanted);
    };
  }

  function searched(value) {
    const route = parse(location.hash);
    const text = value && value.trim() ? value.trim() : undefined;
    const wanted = address({ list: route.list, view: route.view, text: text });
    if (!route.card && wanted === address(route)) return;
    if (!route.card && route.text) {
      history.replaceState(null, "", wanted);
      routePage();
    } else {
      location.hash = wanted;
    }
  }

  // ---- Values ----

  function isEmpty(value) {
    return value === null || value === undefined || value === "" || value === false || (Array.isArray(value) && !value.length);
  }

  function valueAt(item, position) {
    return item.v && position !== null && position !== undefined && position < item.v.length ? item.v[position] : undefined;
  }

  function familyOf(item) {
    return state.lists.families[item.f];
  }

  function titleOf(item) {
    const value = valueAt(item, familyOf(item).title);
    if (isEmpty(value)) return t("site.untitled");
    if (Array.isArray(value)) return value.join(", ");
    return typeof value === "object" ? textOf(value) : String(value);
  }

  function thumbnailOf(item) {
    const value = valueAt(item, familyOf(item).thumbnail);
    return typeof value === "string" ? value : null;
  }

  function initial(text) {
    const first = Array.from(String(text || "").trim())[0];
    return first ? first.toLocaleUpperCase(state.root.language) : "·";
  }

  function isAddress(value) {
    return (
      value && typeof value === "object" && typeof value.text === "string" && typeof value.link === "string" &&
      /^https?:\/\//i.test(value.link)
    );
  }

  function textOf(value) {
    if (isAddress(value)) return value.text;
    if (value && typeof value === "object" && !Array.isArray(value)) {
      return typeof value.text === "string" ? value.text : typeof value.borrower === "string" ? value.borrower : "";
    }
    return Array.isArray(value) ? value.join(", ") : String(value);
  }

  function price(amount) {
    const currency = state.root.currency;
    if (currency) {
      try {
        return new Intl.NumberFormat(state.root.language, { style: "currency", currency: currency }).format(amount);
      } catch (error) {
        // An unknown currency shows the amount alone.
      }
    }
    return Number(amount).toFixed(2);
  }

  const DAY = /^(-?)([0-9]{4,})-([0-9]{2})-([0-9]{2})$/;

  function day(text) {
    const parts = DAY.exec(String(text));
    if (!parts) return String(text);
    try {
      const year = Number(parts[1] + parts[2]);
      const date = new Date(Date.UTC(2000, Number(parts[3]) - 1, Number(parts[4])));
      date.setUTCFullYear(year);
      if (isNaN(date.getTime())) return String(text);
      const options = { day: "numeric", month: "long", year: "numeric", timeZone: "UTC" };
      if (year <= 0) options.era = "short";
      return new Intl.DateTimeFormat(state.root.language, options).format(date);
    } catch (error) {
      return String(text);
    }
  }

  function instant(text) {
    const date = new Date(String(text));
    if (isNaN(date.getTime())) return String(text);
    try {
      return new Intl.DateTimeFormat(state.root.language, { dateStyle: "long", timeStyle: "short" }).format(date);
    } catch (error) {
      return String(text);
    }
  }

  function starCount(field, value) {
    const total = field.stars || 5;
    return { stars: Math.max(0, Math.min(total, Math.round(Number(value) || 0))), total: total };
  }

  function cellText(field, value) {
    if (isEmpty(value)) return "";
    switch (field.type) {
      case "image":
      case "gallery":
        return "";
      case "tags":
        return Array.isArray(value) ? value.join(", ") : String(value);
      case "number":
        return String(value);
      case "price":
        return price(value);
      case "date":
        return day(value);
      case "dateTime":
        return instant(value);
      case "checkbox":
        return value === true ? "✓" : "";
      case "stars":
        return "★".repeat(starCount(field, value).stars);
      case "loan":
        return typeof value.borrower === "string" ? value.borrower : "";
      case "url":
        return textOf(value);
      default:
        return textOf(value);
    }
  }

  // ---- Images ----

  function imagePath(name, size) {
    const images = state.root.images;
    return images[size] + "/" + name.slice(0, images.shard) + "/" + name + "." + images.extension;
  }

  // Every image of the page, the collection's illustration too, fades in once it has loaded.
  function fadingImage(attributes) {
    const node = el("img", Object.assign({ alt: "", loading: "lazy", decoding: "async" }, attributes));
    const shown = () => node.classList.add("qlx-shown");
    if (node.complete && node.naturalWidth) shown();
    else node.addEventListener("load", shown);
    return node;
  }

  function image(name, size, alternative) {
    return fadingImage({ src: imagePath(name, size), alt: alternative || "" });
  }

  function illustration(name) {
    return state.root.illustration ? fadingImage({ class: name, src: state.root.illustration }) : null;
  }

  function picture(name, size, title, images) {
    return el(
      "a",
      {
        class: "qlx-picture",
        href: imagePath(name, "large"),
        title: t("site.largeImage"),
        onclick: (event) => {
          if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey) return;
          event.preventDefault();
          viewer(images, Math.max(0, images.indexOf(name)), title);
        },
      },
      [image(name, size, title)]
    );
  }

  function cardImages(card) {
    const family = familyOf(card);
    const names = [];
    family.fields.forEach((field, i) => {
      const value = valueAt(card, i);
      if (field.type === "image" && typeof value === "string") names.push(value);
      if (field.type === "gallery" && Array.isArray(value)) for (const name of value) names.push(name);
    });
    return names;
  }

  function viewer(images, index, title) {
    if (!images.length) return;
    let at = index;
    const stage = el("div", { class: "qlx-viewer-stage" });
    const caption = el("div", { class: "qlx-viewer-caption" });
    const many = images.length > 1;
    const show = (step) => {
      at = (at + step + images.length) % images.length;
      stage.replaceChildren(image(images[at], "large", title));
      stage.firstChild.classList.add("qlx-viewer-image");
      caption.textContent = many ? t("site.position", { index: at + 1, total: images.length }) : "";
    };
    const button = (kind, label, symbol, action) =>
      el("button", { type: "button", class: "qlx-viewer-button qlx-viewer-" + kind, "aria-label": label, title: label, hidden: kind !== "close" && !many, onclick: action, text: symbol });
    const close = () => {
      dialog.remove();
      document.removeEventListener("keydown", keys, true);
    };
    const dialog = el("div", { class: "qlx-viewer", role: "dialog", "aria-modal": "true", "aria-label": title }, [
      stage,
      caption,
      button("close", t("site.close"), "×", close),
      button("previous", t("site.previousImage"), "‹", () => show(-1)),
      button("next", t("site.nextImage"), "›", () => show(1)),
    ]);
    const keys = (event) => {
      if (event.key === "Escape") close();
      else if (event.key === "ArrowLeft" && many) show(-1);
      else if (event.key === "ArrowRight" && many) show(1);
      else return;
      event.preventDefault();
      event.stopPropagation();
    };
    dialog.addEventListener("click", (event) => {
      if (event.target === dialog || event.target === stage) close();
    });
    let touch = null;
    dialog.addEventListener("touchstart", (event) => {
      touch = event.touches.length === 1 ? event.touches[0].clientX : null;
    });
    dialog.addEventListener("touchend", (event) => {
      if (touch === null || event.changedTouches.length !== 1 || event.touches.length) return;
      const moved = event.changedTouches[0].clientX - touch;
      if (many && Math.abs(moved) >= SWIPE) show(moved > 0 ? -1 : 1);
      touch = null;
    });
    document.addEventListener("keydown", keys, true);
    document.body.append(dialog);
    show(0);
    dialog.querySelector(".qlx-viewer-close").focus();
  }

  // ---- Frame ----

  function buildHeader() {
    const header = document.getElementById("qlx-header");
    const brand = el("a", { class: "qlx-brand", href: "#/" }, [
      illustration("qlx-brand-image"),
      el("span", { class: "qlx-brand-name", text: state.root.title }),
    ]);
    let timer = null;
    const input = el("input", {
      type: "search",
      id: "qlx-search-input",
      class: "qlx-search-input",
      autocomplete: "off",
      spellcheck: "false",
      placeholder: t("site.searchPlaceholder"),
      "aria-label": t("site.searchLabel"),
    });
    input.addEventListener("focus", () => searchIndex().catch(() => {}));
    input.addEventListener("input", () => {
      clearTimeout(timer);
      timer = setTimeout(() => searched(input.value), SEARCH_DELAY);
    });
    input.addEventListener("search", () => {
      clearTimeout(timer);
      searched(input.value);
    });
    input.addEventListener("keydown", (event) => {
      if (event.key === "Escape" && input.value) {
        input.value = "";
        clearTimeout(timer);
        searched("");
      }
    });
    const form = el("form", { class: "qlx-search", role: "search" }, [input]);
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      clearTimeout(timer);
      searched(input.value);
    });
    header.replaceChildren(brand, form);
    watchHeight(header, "--qlx-header-height");
  }

  function watchHeight(node, variable) {
    const write = () => document.documentElement.style.setProperty(variable, node.offsetHeight + "px");
    write();
    if (typeof ResizeObserver !== "function") return null;
    const watch = new ResizeObserver(write);
    watch.observe(node);
    return watch;
  }

  function singleList() {
    return state.lists.lists.length === 1 && !state.lists.folders.length ? state.lists.lists[0] : null;
  }

  function parentOf(item) {
    return item.folder && state.lists.folders.some((folder) => folder.id === item.folder) ? item.folder : null;
  }

  function listLink(list, className) {
    const link = el("a", { class: className, href: address({ list: list.id }) }, [
      el("span", { class: "qlx-side-name", text: list.name }),
      el("span", { class: "qlx-side-count", text: String(list.count) }),
    ]);
    state.sideLinks.set(list.id, link);
    return link;
  }

  function buildSide() {
    if (singleList()) return;
    document.body.classList.add("qlx-with-side");
    const side = document.getElementById("qlx-side");
    side.hidden = false;
    side.setAttribute("aria-label", t("site.lists"));
    const home = el("a", { class: "qlx-side-link qlx-side-home", href: "#/", text: t("site.home") });
    state.sideLinks.set("", home);
    const level = (parent) => {
      const tree = el("ul", { class: "qlx-side-tree" });
      for (const folder of state.lists.folders.filter((f) => parentOf(f) === parent)) {
        tree.append(el("li", { class: "qlx-side-folder" }, [el("span", { class: "qlx-side-folder-name", text: folder.name }), level(folder.id)]));
      }
      for (const list of state.lists.lists.filter((l) => !l.family && parentOf(l) === parent)) {
        tree.append(el("li", {}, [listLink(list, "qlx-side-link")]));
      }
      if (parent === null) {
        const families = state.lists.lists.filter((l) => l.family);
        if (families.length) {
          const inner = el("ul", { class: "qlx-side-tree" }, families.map((list) => el("li", {}, [listLink(list, "qlx-side-link")])));
          tree.append(el("li", { class: "qlx-side-folder" }, [el("span", { class: "qlx-side-folder-name", text: t("site.families") }), inner]));
        }
      }
      return tree;
    };
    side.replaceChildren(home, level(null));
  }

  function markSide(route) {
    const current = route.list || (route.card || route.text ? null : "");
    for (const [id, link] of state.sideLinks) {
      if (id === current) link.setAttribute("aria-current", "page");
      else link.removeAttribute("aria-current");
    }
  }

  function present(route, node, title, isCard) {
    const main = document.getElementById("qlx-main");
    main.replaceChildren(node);
    document.title = title;
    state.current = { address: address(route), element: node, card: !!isCard, title: title };
  }

  function failed() {
    document.getElementById("qlx-main").replaceChildren(el("p", { class: "qlx-message", text: t("site.loadFailed") }));
  }

  function pageTitle(title) {
    return title + " – " + state.root.title;
  }

  // ---- Home ----

  function tile(list) {
    const covers = (list.images || []).slice(0, COVERS);
    const cover = el("span", { class: "qlx-cover qlx-cover-" + covers.length });
    if (covers.length) for (const name of covers) cover.append(image(name, "thumbnail"));
    else cover.append(el("span", { class: "qlx-cover-letter", text: initial(list.name) }));
    return el("a", { class: "qlx-shelf-item", href: address({ list: list.id }) }, [
      cover,
      el("span", { class: "qlx-shelf-words" }, [
        el("span", { class: "qlx-shelf-name", text: list.name }),
        el("span", { class: "qlx-shelf-count", text: t("site.cards", { count: list.count }) }),
      ]),
    ]);
  }

  function shelf(title, lists) {
    if (!lists.length) return [];
    const shelfItems = el("div", { class: "qlx-shelf" + (title ? "" : " qlx-shelf-untitled") }, lists.map(tile));
    return title ? [el("h2", { class: "qlx-shelf-title", text: title }), shelfItems] : [shelfItems];
  }

  function showHome(route) {
    const lists = state.lists.lists;
    const families = lists.filter((l) => l.family);
    const real = lists.filter((l) => !l.family);
    const meta = t("site.cards", { count: state.lists.count }) + " · " +
      (families.length ? t("site.familyCount", { count: families.length }) : t("site.listCount", { count: real.length }));
    const page = el("div", { class: "qlx-home" }, [
      el("section", { class: "qlx-hero" }, [
        illustration("qlx-hero-image"),
        el("div", { class: "qlx-hero-words" }, [
          el("h1", { class: "qlx-hero-title", text: state.root.title }),
          el("p", { class: "qlx-hero-meta", text: meta }),
        ]),
      ]),
    ]);
    const walk = (parent, path) => {
      for (const folder of state.lists.folders.filter((f) => parentOf(f) === parent)) {
        const names = path.concat(folder.name);
        page.append(...shelf(names.join(" › "), real.filter((l) => parentOf(l) === folder.id)));
        walk(folder.id, names);
      }
    };
    walk(null, []);
    page.append(...shelf(families.length ? "" : t("site.lists"), real.filter((l) => parentOf(l) === null)));
    page.append(...shelf(t("site.families"), families));
    present(route, page, state.root.title, false);
  }

  // ---- Lists ----

  function viewsOf(list) {
    const views = [];
    for (const pane of list.panes || []) {
      const view = pane.view || "table";
      if (!views.includes(view)) views.push(view);
    }
    return views.length ? views : ["table"];
  }

  function shownPart(list, view) {
    const panes = list.panes || [];
    const wanted = view && viewsOf(list).includes(view) ? view : viewsOf(list)[0];
    return panes.find((pane) => (pane.view || "table") === wanted) || { view: wanted };
  }

  function groupingPart(list) {
    const first = (list.panes || [])[0];
    return first && first.group && first.view !== "table" ? first : null;
  }

  function columnsOf(list) {
    const columns = (list.columns || []).slice();
    const grouping = groupingPart(list);
    if (grouping && !columns.some((column) => column.some((id) => grouping.group.includes(id)))) columns.unshift(grouping.group);
    return columns;
  }

  function fieldIn(family, column) {
    const index = family.fields.findIndex((field) => column.includes(field.id));
    return index < 0 ? null : index;
  }

  function viewSwitch(list, route) {
    const views = viewsOf(list);
    if (views.length < 2) return null;
    const current = shownPart(list, route.view).view || "table";
    const names = { grid: "site.viewGrid", gallery: "site.viewGallery", table: "site.viewTable" };
    return el(
      "div",
      { class: "qlx-views", role: "group", "aria-label": t("site.views") },
      views.map((view, i) => {
        const target = { list: route.list, view: i === 0 ? undefined : view, text: route.text };
        return el("a", {
          class: "qlx-view",
          href: address(target),
          "aria-current": view === current ? "true" : null,
          onclick: (event) => {
            event.preventDefault();
            replaceAddress(target);
          },
        }, [svg(ICONS[view]), el("span", { text: t(names[view]) })]);
      })
    );
  }

  function routeList(route) {
    if (route.list) return state.listById.get(route.list);
    return singleList() || null;
  }

  async function showList(route, token) {
    const list = routeList(route);
    if (!list) {
      present(route, el("p", { class: "qlx-message", text: t("site.listGone") }), state.root.title, false);
      return;
    }
    const holds = route.text ? await matcher(route.text) : null;
    const part = shownPart(list, route.view);
    const headings = !!groupingPart(list) && part.view !== "table";
    const places = await placesOf(list, holds, !headings);
    if (token !== state.token) return;
    const single = !!singleList();
    const head = el("div", { class: "qlx-list-head" }, [
      el("h1", { class: "qlx-title" }, [document.createTextNode(list.name + " "), el("span", { class: "qlx-count", text: String(list.count) })]),
      viewSwitch(list, route),
    ]);
    const page = el("div", { class: "qlx-list-page" }, [
      single ? null : el("a", { class: "qlx-crumb", href: "#/", text: "← " + t("site.home") }),
      head,
    ]);
    present(route, page, single ? state.root.title : pageTitle(list.name), false);
    watchHead(head);
    if (!list.count) {
      page.append(el("p", { class: "qlx-message", text: t("site.listEmpty") }));
      return;
    }
    if (holds) {
      const found = places.found;
      page.append(el("p", { class: "qlx-status", text: found ? t("site.foundOf", { count: found, total: list.count }) : t("site.searchNone", { text: route.text }) }));
      if (!single) page.append(el("a", { class: "qlx-everywhere", href: address({ text: route.text }), text: t("site.searchEverywhere") }));
      if (!found) return;
    }
    showPart(page, {
      view: part.view || "table",
      size: part.size,
      columns: columnsOf(list),
      headings: headings,
      counts: places.counts,
      items: places.positions,
      fetch: (items) => rowsAt(list, items),
      open: (row) => address({ list: route.list, view: route.view, text: route.text, card: row.id }),
      token: token,
    });
  }

  function watchHead(head) {
    if (state.headWatch) state.headWatch.disconnect();
    state.headWatch = watchHeight(head, "--qlx-list-head-height");
  }

  // A table or a grid of tiles for the next rows of a part.
  function partContainer(part) {
    const families = state.lists.families;
    if (part.view !== "table") {
      const grid = el("div", { class: "qlx-tiles qlx-" + part.view });
      if (part.size) grid.style.setProperty("--qlx-tile", part.size + "px");
      return { node: grid, grid: grid };
    }
    const thumbs = families.some((family) => family.thumbnail !== null && family.thumbnail !== undefined);
    const labels = part.columns.map((column) => {
      for (const family of families) {
        const index = fieldIn(family, column);
        if (index !== null) return family.fields[index].label;
      }
      return "";
    });
    const head = el("tr", {}, [thumbs ? el("th", { class: "qlx-thumbnail-cell" }, [el("span", { class: "qlx-unseen", text: t("site.picture") })]) : null].concat(labels.map((label) => el("th", { text: label }))));
    const body = el("tbody");
    const table = el("table", { class: "qlx-table" + (thumbs ? " qlx-with-thumbnails" : "") }, [el("thead", {}, [head]), body]);
    return { node: el("div", { class: "qlx-table-frame" }, [table]), body: body, thumbs: thumbs };
  }

  function tableRow(part, row, thumbs, target) {
    const family = state.lists.families[row.f];
    const title = titleOf(row);
    const cells = [];
    if (thumbs) {
      const name = thumbnailOf(row);
      const thumbnail = name
        ? el("span", { class: "qlx-thumbnail" }, [image(name, "thumbnail", title)])
        : el("span", { class: "qlx-thumbnail qlx-no-image", text: initial(title) });
      cells.push(el("td", { class: "qlx-thumbnail-cell" }, [thumbnail]));
    }
    part.columns.forEach((column, i) => {
      const index = fieldIn(family, column);
      const text = index === null ? "" : cellText(family.fields[index], valueAt(row, index));
      cells.push(el("td", {}, i === 0 ? [el("a", { class: "qlx-row-link", href: target, text: text || title })] : [document.createTextNode(text)]));
    });
    if (!part.columns.length) cells.push(el("td", {}, [el("a", { class: "qlx-row-link", href: target, text: title })]));
    const tr = el("tr", { class: "qlx-row" }, cells);
    tr.addEventListener("click", (event) => {
      if (!event.target.closest("a")) location.hash = target;
    });
    return tr;
  }

  function tileOf(row, target) {
    const title = titleOf(row);
    const name = thumbnailOf(row);
    return el("a", { class: "qlx-tile", href: target }, [
      // The title beside the picture names the tile: the picture itself says nothing more.
      el("span", { class: "qlx-tile-frame" }, [name ? image(name, "thumbnail") : el("span", { class: "qlx-tile-letter", "aria-hidden": "true", text: initial(title) })]),
      el("span", { class: "qlx-tile-title", text: title }),
    ]);
  }

  // Shows the part's items a slice at a time, with group headings when asked; the "more" button loads the
  // next slice and is pressed by itself when it comes into view.
  function showPart(page, part) {
    const size = state.lists.slice;
    const frame = el("div", { class: "qlx-part" });
    const more = el("button", { type: "button", class: "qlx-more", text: t("site.more") });
    page.append(frame, more);
    part.columns = part.view === "table" ? part.columns || [] : [];
    let shown = 0;
    let container = null;
    let lastGroup;
    const addRow = (row, groups) => {
      if (part.headings && row.g !== lastGroup) {
        const group = groups.get(row.g) || { name: "", count: 0 };
        const count = part.counts ? part.counts.get(row.g) || 0 : group.count;
        frame.append(el("h2", { class: "qlx-group" }, [document.createTextNode((group.name || t("site.noValue")) + " "), el("span", { class: "qlx-count", text: String(count) })]));
        container = null;
        lastGroup = row.g;
      }
      if (!container) {
        container = partContainer(part);
        frame.append(container.node);
      }
      const target = part.open(row);
      if (container.body) container.body.append(tableRow(part, row, container.thumbs, target));
      else container.grid.append(tileOf(row, target));
    };
    let loading = false;
    const next = async () => {
      if (loading || shown >= part.items.length) return;
      loading = true;
      more.disabled = true;
      const items = part.items.slice(shown, shown + size);
      try {
        const { rows, groups } = await part.fetch(items);
        if (part.token !== state.token) return;
        for (const row of rows) addRow(row, groups);
        shown += items.length;
      } catch (error) {
        if (part.token === state.token) failed();
      } finally {
        loading = false;
        more.disabled = false;
        more.hidden = shown >= part.items.length;
      }
    };
    more.addEventListener("click", next);
    if (typeof IntersectionObserver === "function") {
      new IntersectionObserver((entries) => {
        if (entries.some((entry) => entry.isIntersecting) && !more.hidden) next();
      }).observe(more);
    }
    more.hidden = !part.items.length;
    return next();
  }

  // ---- Search page ----

  async function showSearch(route, token) {
    const title = t("site.searchTitle", { text: route.text });
    const page = el("div", { class: "qlx-search-page" }, [
      el("h1", { class: "qlx-title", text: title }),
      el("p", { class: "qlx-status", text: t("site.loading") }),
    ]);
    present(route, page, pageTitle(title), false);
    const holds = await matcher(route.text);
    const codes = (await everyCard()).filter(holds);
    if (token !== state.token) return;
    const status = page.querySelector(".qlx-status");
    if (!codes.length) {
      status.textContent = t("site.searchNone", { text: route.text });
      return;
    }
    status.textContent = t("site.found", { count: codes.length });
    await showPart(page, {
      view: "grid",
      headings: false,
      items: codes,
      fetch: async (items) => ({ rows: await cardsOf(items), groups: new Map() }),
      open: (card) => address({ text: route.text, card: card.id }),
      token: token,
    });
  }

  // ---- Card page ----

  function cardValue(field, value, card, title) {
    switch (field.type) {
      case "image":
        return picture(value, "large", title, cardImages(card));
      case "gallery":
        return el("div", { class: "qlx-images" }, value.map((name) => picture(name, "thumbnail", title, cardImages(card))));
      case "tags":
        return el("ul", { class: "qlx-tags" }, (Array.isArray(value) ? value : [value]).map((tag) => el("li", { class: "qlx-tag", text: String(tag) })));
      case "stars": {
        const { stars, total } = starCount(field, value);
        return el("span", { class: "qlx-stars", role: "img", "aria-label": t("site.stars", { stars, total }), text: "★".repeat(stars) + "☆".repeat(total - stars) });
      }
      case "loan": {
        let text = t("site.lentTo", { borrower: value.borrower || "" });
        if (value.loanDate) text += " " + t("site.lentOn", { day: day(value.loanDate) });
        if (value.returnDate) text += ", " + t("site.backOn", { day: day(value.returnDate) });
        return el("span", { text: text });
      }
      case "url":
        if (isAddress(value)) return el("a", { class: "qlx-address", href: value.link, target: "_blank", rel: "noopener noreferrer", title: value.link, text: value.text });
        return el("span", { text: textOf(value) });
      case "longText":
        return el("span", { class: "qlx-long", text: textOf(value) });
      default:
        return el("span", { text: cellText(field, value) });
    }
  }

  function layoutKind() {
    return document.documentElement.clientWidth < COMPACT_WIDTH ? "compact" : "wide";
  }

  function cardBody(card, title) {
    const family = familyOf(card);
    const filled = family.fields.filter((field, i) => i !== family.title && !isEmpty(valueAt(card, i))).map((field) => field.id);
    state.kind = layoutKind();
    const layout = rules.spread(rules.known(family[state.kind], new Set(filled)));
    const tabs = layout.tabs.filter((tab) => tab.items.some((item) => item.field !== undefined));
    const cut = new Set(card.cut || []);
    const grids = tabs.map((tab) => {
      const grid = el("div", { class: "qlx-card" });
      grid.style.setProperty("--qlx-columns", layout.columns);
      for (const item of tab.items) {
        const place = "grid-column:" + (item.x + 1) + " / span " + item.w + ";grid-row:" + (item.y + 1) + " / span " + item.h;
        if (item.field === undefined) {
          grid.append(el("h3", { class: "qlx-section", style: place, text: item.section }));
          continue;
        }
        const index = family.fields.findIndex((field) => field.id === item.field);
        if (index < 0) continue;
        const field = family.fields[index];
        const pictured = field.type === "image" || field.type === "gallery";
        grid.append(el("div", { class: "qlx-cell", style: place }, [
          pictured ? null : el("div", { class: "qlx-label", text: field.label }),
          el("div", { class: "qlx-value" }, [cardValue(field, valueAt(card, index), card, title)]),
          cut.has(index) ? el("p", { class: "qlx-cut", text: t("site.cut") }) : null,
        ]));
      }
      return grid;
    });
    if (grids.length < 2) return grids;
    const body = el("div", { class: "qlx-tab-body" }, [grids[0]]);
    const buttons = tabs.map((tab, i) =>
      el("button", {
        type: "button",
        class: "qlx-tab",
        role: "tab",
        "aria-selected": i === 0 ? "true" : "false",
        text: tab.title || String(i + 1),
        onclick: (event) => {
          for (const other of event.currentTarget.parentNode.children) other.setAttribute("aria-selected", "false");
          event.currentTarget.setAttribute("aria-selected", "true");
          body.replaceChildren(grids[i]);
        },
      })
    );
    return [el("div", { class: "qlx-tabs", role: "tablist" }, buttons), body];
  }

  async function neighbours(route, list, holds, code) {
    if (list) {
      const places = await placesOf(list, holds, true);
      const order = await orderOf(list);
      const index = places.positions.findIndex((p) => order.codes[p] === code);
      if (index < 0) return null;
      const around = [places.positions[index - 1], places.positions[index + 1]];
      const present = around.filter((p) => p !== undefined);
      const { rows } = await rowsAt(list, present);
      const byPosition = new Map(present.map((p, i) => [p, rows[i]]));
      const target = (p) => (p === undefined ? null : address({ list: route.list, view: route.view, text: route.text, card: byPosition.get(p).id }));
      return { previous: target(around[0]), next: target(around[1]), index: index, total: places.positions.length };
    }
    if (holds) {
      const codes = (await everyCard()).filter(holds);
      const index = codes.indexOf(code);
      if (index < 0) return null;
      const around = [codes[index - 1], codes[index + 1]].filter((c) => c !== undefined);
      const cards = await cardsOf(around);
      const byCode = new Map(around.map((c, i) => [c, cards[i]]));
      const target = (c) => (c === undefined ? null : address({ text: route.text, card: byCode.get(c).id }));
      return { previous: target(codes[index - 1]), next: target(codes[index + 1]), index: index, total: codes.length };
    }
    return null;
  }

  async function showCard(route, token) {
    const list = route.list ? state.listById.get(route.list) : singleList();
    const holds = route.text ? await matcher(route.text) : null;
    const found = await cardAt(route.card);
    if (token !== state.token) return;
    let back;
    if (list) back = el("a", { class: "qlx-back", href: address({ list: route.list, view: route.view, text: route.text }), text: "← " + t("site.backTo", { name: list.name }) });
    else if (route.text) back = el("a", { class: "qlx-back", href: address({ text: route.text }), text: "← " + t("site.backToSearch") });
    else back = el("a", { class: "qlx-back", href: "#/", text: "← " + t("site.home") });
    const bar = el("div", { class: "qlx-card-bar" }, [back]);
    if (!found) {
      present(route, el("div", { class: "qlx-card-page" }, [bar, el("p", { class: "qlx-message", text: t("site.cardGone") })]), state.root.title, true);
      return;
    }
    const card = found.card;
    const title = titleOf(card);
    const steps = await neighbours(route, list, holds, found.code);
    if (token !== state.token) return;
    if (steps) {
      state.steps = steps;
      const step = (symbol, label, target) =>
        el("a", { class: "qlx-step", href: target || undefined, "aria-label": label, title: label, "aria-disabled": target ? null : "true", text: symbol, onclick: (event) => {
          event.preventDefault();
          if (target) replaceAddress(parse(target));
        } });
      bar.append(el("div", { class: "qlx-steps" }, [
        step("‹", t("site.previous"), steps.previous),
        el("span", { class: "qlx-position", text: t("site.position", { index: steps.index + 1, total: steps.total }) }),
        step("›", t("site.next"), steps.next),
      ]));
    }
    const heading = el("h1", { class: "qlx-title", tabindex: "-1", text: title });
    const page = el("article", { class: "qlx-card-page" }, [
      bar,
      el("div", { class: "qlx-card-head" }, [heading, el("span", { class: "qlx-family", text: familyOf(card).name })]),
      ...cardBody(card, title),
    ]);
    present(route, page, pageTitle(title), true);
    // The card that opens is where a keyboard or a screen reader goes on from, not the top of the page.
    heading.focus({ preventScroll: true });
  }

  // ---- Routing ----

  async function routePage() {
    const token = ++state.token;
    const route = parse(location.hash);
    state.steps = null;
    const current = state.current;
    if (route.card && current && !current.card && current.address === address(Object.assign({}, route, { card: undefined }))) {
      state.kept = { address: current.address, element: current.element, title: current.title, scroll: window.scrollY };
    }
    if (route.card && state.kept) {
      state.kept.opened = address(route);
    } else if (!route.card && state.kept && state.kept.address !== address(route)) {
      state.kept = null;
    }
    const input = document.getElementById("qlx-search-input");
    if (input && document.activeElement !== input) input.value = route.card ? "" : route.text || "";
    if (input) {
      const list = routeList(route);
      input.placeholder = list && !singleList() ? t("site.searchIn", { name: list.name }) : t("site.searchPlaceholder");
    }
    markSide(route);
    try {
      if (!route.card && state.kept) {
        const kept = state.kept;
        state.kept = null;
        const main = document.getElementById("qlx-main");
        main.replaceChildren(kept.element);
        document.title = kept.title;
        state.current = { address: kept.address, element: kept.element, card: false, title: kept.title };
        const head = kept.element.querySelector(".qlx-list-head");
        if (head) watchHead(head);
        // Back on the list, the focus is on the card that was open, where the visitor left the list.
        const opened = [...kept.element.querySelectorAll("a[href]")].find((link) => link.getAttribute("href") === kept.opened);
        if (opened) opened.focus({ preventScroll: true });
        requestAnimationFrame(() => window.scrollTo(0, kept.scroll));
        return;
      }
      if (route.card) await showCard(route, token);
      else if (route.list || singleList()) await showList(route, token);
      else if (route.text) await showSearch(route, token);
      else showHome(route);
    } catch (error) {
      if (token === state.token) failed();
    }
    if (token === state.token && !state.kept) window.scrollTo(0, 0);
  }

  function keys(event) {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    if (document.querySelector(".qlx-viewer")) return;
    const focus = document.activeElement;
    if (focus && (focus.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(focus.tagName))) return;
    if (event.key === "Escape" && state.current && state.current.card) {
      // Back where the card was opened from: the list kept in the history, else the card bar's way back.
      event.preventDefault();
      const back = document.querySelector(".qlx-card-bar .qlx-back");
      if (state.kept) history.back();
      else if (back) location.hash = back.getAttribute("href");
      return;
    }
    if (!state.steps) return;
    const target = event.key === "ArrowLeft" ? state.steps.previous : event.key === "ArrowRight" ? state.steps.next : null;
    if (!target) return;
    event.preventDefault();
    replaceAddress(parse(target));
  }

  let resizeTimer = null;
  function resized() {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      if (state.current && state.current.card && layoutKind() !== state.kind) routePage();
    }, 150);
  }

  // The accent and the texts drawn in it: dark enough on the light page, light enough on the dark one, whatever
  // colour the collection has.
  function inkOf(accent) {
    const style = document.documentElement.style;
    style.setProperty("--qlx-accent", accent);
    for (const [scheme, page, surface, soft, toward, most] of [
      ["light", "#ffffff", "#f4f4f6", 0.14, "#000000", 0.78],
      ["dark", "#161618", "#242427", 0.22, "#ffffff", 0.7],
    ]) {
      const backgrounds = [page, surface, rules.mix(accent, soft, page)];
      style.setProperty("--qlx-accent-ink-" + scheme, rules.readableAccent(accent, toward, backgrounds, most));
    }
  }

  function start(root) {
    state.root = root;
    if (!root || root.format !== FORMAT) {
      failed();
      return;
    }
    const accent = typeof root.color === "string" && COLOR.test(root.color) ? root.color : DEFAULT_ACCENT;
    inkOf(accent);
    buildHeader();
    document.getElementById("qlx-footer").textContent = t("site.madeWith");
    document.getElementById("qlx-main").replaceChildren(el("p", { class: "qlx-status", text: t("site.loading") }));
    load("lists", root.lists).then(
      (lists) => {
        state.lists = lists;
        lists.lists.forEach((list, index) => {
          list.index = index;
          state.listById.set(list.id, list);
        });
        buildSide();
        window.addEventListener("hashchange", routePage);
        document.addEventListener("keydown", keys);
        window.addEventListener("resize", resized);
        routePage();
      },
      () => failed()
    );
  }
})();
