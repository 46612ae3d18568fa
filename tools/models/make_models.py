#!/usr/bin/env python3
"""Writes the collection models the application ships, from one readable description per model.

    make_models.py <output folder> <description.json>...
    make_models.py --self-test        shows that each rule refuses a description that breaks it

Each description gives a model's families, their fields, the card layout of each family and a few sample
cards, every text written once for both languages as "French|English" (a text without "|" is the same in
both). The output folder receives, for French, "models/index.json" and "models/<id>.json", and for English
the same under "models/en". A description that breaks a rule (an unknown type or role, a field placed twice
or nowhere, a sample value that its field cannot hold) stops the tool with a message naming it, so that the
files written are always whole models.
"""
import json
import re
import sys
from pathlib import Path

LANGUAGES = {"fr": Path("models"), "en": Path("models/en")}
COLUMNS = 12
# The instant written on every sample card as its creation.
CREATED_AT = "2025-01-15T09:00:00.000Z"

TYPES = {"text", "longText", "choice", "tags", "number", "price", "date", "dateTime", "checkbox", "stars",
         "image", "gallery", "loan", "url"}
ROLE_TYPES = {
    "title": {"text"}, "series": {"text", "choice"}, "number": {"number"}, "year": {"number", "date"},
    "people": {"tags", "text"}, "barcode": {"text", "number"}, "mainImage": {"image"},
    "purchasePrice": {"price", "number"}, "purchaseDate": {"date", "dateTime"}, "value": {"price", "number"},
    "wish": {"checkbox"},
}
DAY = re.compile(r"^\d{4}-\d{2}-\d{2}$")
CELL = re.compile(r"^([A-Za-z][A-Za-z0-9]*)(?::(\d+)(?:x(\d+))?)?$")


class Broken(Exception):
    pass


def text_in(text, language: str) -> str:
    if not isinstance(text, str):
        raise Broken(f"{text!r} is no text")
    parts = text.split("|")
    if len(parts) > 2 or any(not part.strip() for part in parts):
        raise Broken(f"{text!r} is not 'French|English'")
    return parts[0] if len(parts) == 1 or language == "fr" else parts[1]


def layout_line(family_id: str, family: dict, field_ids: dict, language: str) -> dict:
    """The grid form of the family's layout: each row of the description packed left to right, beside the
    taller items of the rows above; "== Title" is a section title across the whole width. A cell is written
    "key", "key:width" or "key:widthxheight"; cells without a width share the columns left."""
    placed = set()
    tabs = []
    for tab in family["layout"]:
        taken = set()
        items = []

        def free(x, y, w, h):
            return all((cx, cy) not in taken for cx in range(x, x + w) for cy in range(y, y + h))

        y = -1
        for row in tab["rows"]:
            # A row starts below the last one, and below the items still standing there when it needs
            # the whole width (a section) or finds no column left.
            y += 1
            while not free(0, y, COLUMNS, 1) and (row.startswith("== ") or not any(
                    free(x, y, 1, 1) for x in range(COLUMNS))):
                y += 1
            if row.startswith("== "):
                items.append({"section": text_in(row[3:], language), "x": 0, "y": y, "w": COLUMNS, "h": 1})
                taken.update((cx, y) for cx in range(COLUMNS))
                continue
            cells = []
            for token in row.split():
                match = CELL.match(token)
                if not match or match.group(1) not in field_ids:
                    raise Broken(f"{token!r} in a row of {family['key']} names no field")
                cells.append((match.group(1), match.group(2), match.group(3)))
            open_columns = sum(1 for cx in range(COLUMNS) if (cx, y) not in taken)
            sized = sum(int(w) for _, w, _ in cells if w)
            unsized = sum(1 for _, w, _ in cells if not w)
            x = 0
            for key, w, h in cells:
                width = int(w) if w else max(1, (open_columns - sized) // unsized)
                height = int(h) if h else 1
                while x < COLUMNS and not free(x, y, 1, 1):
                    x += 1
                if x + width > COLUMNS or not free(x, y, width, height):
                    raise Broken(f"{key} does not fit in its row of {family['key']}")
                if key in placed:
                    raise Broken(f"{key} is placed twice in {family['key']}")
                placed.add(key)
                items.append({"field": field_ids[key], "x": x, "y": y, "w": width, "h": height})
                taken.update((cx, cy) for cx in range(x, x + width) for cy in range(y, y + height))
                x += width
        tabs.append({"title": text_in(tab["tab"], language), "items": items})
    unplaced = set(field_ids) - placed
    if unplaced:
        raise Broken(f"{family['key']} leaves {sorted(unplaced)} off its layout")
    return {"familyId": family_id, "columns": COLUMNS, "tabs": tabs}


def field_line(family_id: str, field: dict, rank: int, language: str) -> dict:
    kind = field["type"]
    if kind not in TYPES:
        raise Broken(f"{field['key']} has the unknown type {kind}")
    line = {"familyId": family_id, "label": text_in(field["label"], language), "type": kind, "rank": rank}
    if "role" in field:
        if kind not in ROLE_TYPES.get(field["role"], set()):
            raise Broken(f"{field['key']}: the role {field['role']} does not go with {kind}")
        line["role"] = field["role"]
    if "choices" in field:
        if kind != "choice":
            raise Broken(f"{field['key']} has choices but is no choice")
        line["choices"] = [text_in(choice, language) for choice in field["choices"]]
    options = {}
    if field.get("mandatory"):
        options["mandatory"] = True
    if field.get("autoComplete"):
        options["autoComplete"] = True
    if "stars" in field:
        options["stars"] = field["stars"]
    if options:
        line["options"] = options
    return line


def sample_value(field: dict, line: dict, value, language: str):
    """The stored value of one sample; a list of texts for the fields that keep elements."""
    kind = field["type"]
    where = f"sample value {value!r} of {field['key']}"
    if kind in ("tags", "gallery"):
        if not isinstance(value, list) or not value:
            raise Broken(f"{where}: a list of texts is wanted")
        return [text_in(item, language) for item in value]
    if kind in ("text", "longText", "url"):
        return text_in(value, language)
    if kind == "choice":
        chosen = text_in(value, language)
        if chosen not in line["choices"]:
            raise Broken(f"{where} is not one of its choices")
        return chosen
    if kind in ("number", "price"):
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise Broken(f"{where}: a number is wanted")
        return value
    if kind == "stars":
        if not isinstance(value, int) or not 1 <= value <= field.get("stars", 5):
            raise Broken(f"{where}: a whole number of stars is wanted")
        return value
    if kind == "checkbox":
        if not isinstance(value, bool):
            raise Broken(f"{where}: true or false is wanted")
        return value
    if kind == "date":
        if not isinstance(value, str) or not DAY.match(value):
            raise Broken(f"{where}: a day YYYY-MM-DD is wanted")
        return value
    if kind == "loan":
        if not isinstance(value, dict) or not DAY.match(value.get("loanDate", "")) or "borrower" not in value:
            raise Broken(f"{where}: a borrower and a loan day are wanted")
        return {key: text_in(member, language) for key, member in value.items()}
    raise Broken(f"{where}: the samples hold no {kind}")


def model(description: dict, language: str) -> tuple[dict, dict]:
    """The model file and its index entry in one language."""
    model_id = description["id"]
    state = {"families": {}, "fields": {}, "layouts": {}}
    samples = {"cards": {}, "values": {}, "items": {}}
    families = {}
    for rank, family in enumerate(description["families"], start=1):
        family_id = family["key"]
        line = {"name": text_in(family["name"], language), "rank": rank}
        for key in ("icon", "color", "category"):
            if key in family:
                line[key] = family[key]
        state["families"][family_id] = line
        fields = {}
        for field_rank, field in enumerate(family["fields"], start=1):
            field_id = f"{family_id}.{field['key']}"
            if field["key"] in fields:
                raise Broken(f"{field_id} is written twice")
            state["fields"][field_id] = field_line(family_id, field, field_rank, language)
            fields[field["key"]] = field
        state["layouts"][family_id] = layout_line(
            family_id, family, {key: f"{family_id}.{key}" for key in fields}, language)
        families[family_id] = fields

    for number, card in enumerate(description.get("samples", []), start=1):
        family_id = card["family"]
        if family_id not in families:
            raise Broken(f"sample {number} names no family")
        card_id = f"sample{number}"
        samples["cards"][card_id] = {"familyId": family_id, "createdAt": CREATED_AT}
        for key, value in card.items():
            if key == "family":
                continue
            if key not in families[family_id]:
                raise Broken(f"sample {number} gives {key}, no field of {family_id}")
            field_id = f"{family_id}.{key}"
            stored = sample_value(families[family_id][key], state["fields"][field_id], value, language)
            if isinstance(stored, list):
                for rank, item in enumerate(stored, start=1):
                    samples["items"][f"{card_id}.{field_id}.{rank}"] = {
                        "cardId": card_id, "fieldId": field_id, "text": item, "rank": rank}
            else:
                samples["values"][f"{card_id}.{field_id}"] = {
                    "cardId": card_id, "fieldId": field_id, "value": stored}

    name = text_in(description["name"], language)
    entry = {"id": model_id, "name": name,
             "families": [text_in(family["name"], language) for family in description["families"]],
             "samples": len(samples["cards"])}
    if "illustration" in description:
        entry["illustration"] = description["illustration"]
    return {"id": model_id, "name": name, "state": state, "samples": samples}, entry


def write(path: Path, value) -> None:
    """Written beside its place and renamed, so that no reader ever finds half a file."""
    path.parent.mkdir(parents=True, exist_ok=True)
    temporary = path.with_name(path.name + ".part")
    temporary.write_text(json.dumps(value, ensure_ascii=False, separators=(",", ":")) + "\n", encoding="utf-8")
    temporary.replace(path)


def self_test() -> int:
    """Shows that each rule refuses a description that breaks it, and that the fixture alone passes."""
    def fixture():
        return {"id": "m", "name": "Livres|Books", "families": [{
            "key": "book", "name": "Livre|Book",
            "fields": [{"key": "title", "label": "Titre|Title", "type": "text", "role": "title"},
                       {"key": "cover", "label": "Couverture|Cover", "type": "image"},
                       {"key": "kind", "label": "Genre|Kind", "type": "choice", "choices": ["Roman|Novel"]}],
            "layout": [{"tab": "Livre|Book", "rows": ["cover:3x2 title", "kind", "== Fin|End"]}]}],
            "samples": [{"family": "book", "title": "Fondation|Foundation", "kind": "Roman|Novel"}]}

    def family(description):
        return description["families"][0]

    faults = {
        "an unknown type": lambda d: family(d)["fields"][0].update(type="Text"),
        "a role its type cannot carry": lambda d: family(d)["fields"][1].update(role="title"),
        "a field off the layout": lambda d: family(d)["layout"][0].update(rows=["title", "kind"]),
        "a field placed twice": lambda d: family(d)["layout"][0]["rows"].append("title"),
        "a row wider than the grid": lambda d: family(d)["layout"][0]["rows"].__setitem__(1, "kind:13"),
        "a row naming no field": lambda d: family(d)["layout"][0]["rows"].append("author"),
        "a text with three languages": lambda d: d.update(name="Livres|Books|Bücher"),
        "a sample outside the choices": lambda d: d["samples"][0].update(kind="Essai|Essay"),
        "a sample of no field": lambda d: d["samples"][0].update(pages=3),
        "a sample of no family": lambda d: d["samples"][0].update(family="film"),
        "a number written as text": lambda d: family(d)["fields"].append(
            {"key": "pages", "label": "Pages", "type": "number"}) or family(d)["layout"][0]["rows"].append(
            "pages") or d["samples"][0].update(pages="300"),
    }
    failed = 0
    for language in LANGUAGES:
        file, entry = model(fixture(), language)
        layout = file["state"]["layouts"]["book"]["tabs"][0]["items"]
        expected = [("book.cover", 0, 0, 3, 2), ("book.title", 3, 0, 9, 1), ("book.kind", 3, 1, 9, 1)]
        if [(i.get("field"), i["x"], i["y"], i["w"], i["h"]) for i in layout[:3]] != expected or \
                layout[3].get("y") != 2 or entry["samples"] != 1:
            print(f"self-test: the fixture in {language} is laid out as {layout}")
            failed += 1
    for name, fault in faults.items():
        description = fixture()
        fault(description)
        try:
            model(description, "en")
            print(f"self-test: {name} was not refused")
            failed += 1
        except Broken:
            pass
    return 1 if failed else 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    output, *sources = sys.argv[1:]
    descriptions = []
    for source in sources:
        try:
            descriptions.append((source, json.loads(Path(source).read_text(encoding="utf-8"))))
        except (OSError, ValueError) as error:
            print(f"{source}: {error}", file=sys.stderr)
            return 1
    # The index lists the models in the order their descriptions give.
    descriptions.sort(key=lambda pair: pair[1].get("order", 0))
    for language, folder in LANGUAGES.items():
        entries = []
        written = {"index.json"}
        for source, description in descriptions:
            try:
                file, entry = model(description, language)
            except (Broken, KeyError, TypeError) as error:
                print(f"{description.get('id', source)}: {error}", file=sys.stderr)
                return 1
            if not re.match(r"^[A-Za-z0-9_]+$", file["id"]) or f"{file['id']}.json" in written:
                print(f"{file['id']}: not a usable model id", file=sys.stderr)
                return 1
            written.add(f"{file['id']}.json")
            write(Path(output) / folder / f"{file['id']}.json", file)
            entries.append(entry)
        # A model dropped from the descriptions leaves no file behind.
        for old in (Path(output) / folder).glob("*.json"):
            if old.name not in written:
                old.unlink()
        write(Path(output) / folder / "index.json", entries)
    return 0


if __name__ == "__main__":
    sys.exit(main())
