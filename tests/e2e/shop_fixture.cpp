/*
 * Builds the fixture trees the end-to-end scans run on, each as a list of relative paths with
 * their file contents. The shop list plants the duplicates the golden reports expect, the clean
 * list gives a tree where a scan finds nothing, and with_files appends extra files such as the
 * broken and Latin-1 sources to either list. The tests turn a list into a real folder and run dovo
 * in it, so a change of any byte here changes the golden output and must be matched there.
 */
#include "e2e/shop_fixture.h"

namespace dovo::e2e {

// A package with one duplicate of each kind: module-level setup repeated in
// two files (mixed context, module scope), a class body against a method
// body (mixed scope), argument checks in three functions over two files
// (hybrid), a function body whose copies differ only in signature,
// docstring, comments and imports (cross-file), and dataclass fields
// repeated in one file (same-file, declarative, class scope). A third copy
// of the function body sits in a suppression region, a fourth in the
// excluded tests/ folder; two CSV writers share only three lines.
std::vector<FixtureFile> shop_files() {
    return {
        {"pyproject.toml", R"py([project]
name = "shop"
version = "0.3.0"

[tool.dovo]
min-lines = 4
exclude = ["tests/"]
)py"},
        {"shop/__init__.py", R"py("""A small shop: customers, orders, invoices."""

from shop.models import Customer, Supplier

__all__ = ["Customer", "Supplier"]
)py"},
        {"shop/models.py", R"py("""Domain records of the shop."""

from dataclasses import dataclass, field


@dataclass
class Customer:
    """Someone who buys."""

    name: str
    email: str
    street: str
    city: str
    country: str = "NL"


@dataclass
class Supplier:
    """Someone who sells to us."""

    name: str
    email: str
    street: str
    city: str
    country: str = "NL"
    products: list = field(default_factory=list)


class Cart:
    currency = "EUR"

    def __init__(self, customer):
        self.items = []
        self.discount = 0
        self.customer = None
)py"},
        {"shop/orders.py", R"py("""Placing and checking orders."""

import logging

from shop.models import Cart

log = logging.getLogger(__name__)
log.setLevel(logging.INFO)
handler = logging.StreamHandler()
log.addHandler(handler)


def order_total(order, tax_rate):
    """Total price of an order, tax included."""
    total = 0
    for item in order.items:
        # quantities are whole units
        total += item.price * item.quantity
    if order.discount:
        total -= order.discount
    return round(total * (1 + tax_rate), 2)


def place_order(order):
    if not order.items:
        raise ValueError("empty order")
    if order.customer is None:
        raise ValueError("order without customer")
    log.info("placing order %s", order.number)
    order.state = "placed"


def cancel_order(order):
    if not order.items:
        raise ValueError("empty order")
    if order.customer is None:
        raise ValueError("order without customer")
    log.info("cancelling order %s", order.number)
    order.state = "cancelled"
)py"},
        {"shop/invoices.py", R"py("""Invoices sent to customers."""

import logging
from decimal import Decimal

log = logging.getLogger(__name__)
log.setLevel(logging.INFO)
handler = logging.StreamHandler()
log.addHandler(handler)


class Basket:
    currency = "EUR"

    def __init__(self, owner):
        self.items = []
        self.discount = 0
        self.customer = None
        self.owner = owner


def send_invoice(order, mailer):
    """Mail the invoice of an order."""
    if not order.items:
        raise ValueError("empty order")
    if order.customer is None:
        raise ValueError("order without customer")
    mailer.send(order.customer.email, invoice_amount(order))


def invoice_amount(order, tax_rate: Decimal = Decimal("0.21")) -> Decimal:
    # Same rule as order_total; invoices keep their own copy on purpose.
    total = 0
    for item in order.items:
        total += item.price * item.quantity  # line total
    if order.discount:
        total -= order.discount
    return round(total * (1 + tax_rate), 2)


# dovo: disable
def legacy_amount(order, tax_rate):
    total = 0
    for item in order.items:
        total += item.price * item.quantity
    if order.discount:
        total -= order.discount
    return round(total * (1 + tax_rate), 2)
# dovo: enable
)py"},
        {"shop/report.py", R"py("""Sales reports."""

import csv


def write_sales(path, orders):
    with open(path, "w", newline="") as handle:
        writer = csv.writer(handle)
        writer.writerow(["number", "customer", "total"])
        for order in orders:
            writer.writerow([order.number, order.customer.name, order.total])


def write_refunds(path, refunds):
    with open(path, "w", newline="") as handle:
        writer = csv.writer(handle)
        writer.writerow(["number", "customer", "total"])
        for refund in refunds:
            writer.writerow([refund.number, refund.customer.name, -refund.total])
)py"},
        {"tests/test_orders.py", R"py(def order_total(order, tax_rate):
    total = 0
    for item in order.items:
        total += item.price * item.quantity
    if order.discount:
        total -= order.discount
    return round(total * (1 + tax_rate), 2)
)py"},
    };
}

// Takes the base list by value, so the caller's list is left unchanged and the returned copy holds
// the base files first and the added ones after them, in the order given.
std::vector<FixtureFile> with_files(std::vector<FixtureFile> files,
                                    const std::vector<FixtureFile>& more) {
    // Paths are not compared, so a file in more whose path is already in files becomes a second
    // entry rather than replacing the first.
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

// Nothing in this tree repeats for four or more lines, so the clean golden cases expect exit
// status 0 in both text and JSON output.
std::vector<FixtureFile> clean_files() {
    // The configuration has no exclude entry and sets the same min-lines of 4 as the shop, so the
    // clean result comes from the contents alone and not from a filtered folder.
    return {
        {"pyproject.toml", "[tool.dovo]\nmin-lines = 4\n"},
        {"app/__init__.py", "\"\"\"Application package.\"\"\"\n"},
        {"app/config.py", R"py(import os

DEBUG = os.environ.get("APP_DEBUG") == "1"
PORT = int(os.environ.get("APP_PORT", "8080"))
HOST = os.environ.get("APP_HOST", "127.0.0.1")
)py"},
        {"app/server.py", R"py(from app.config import HOST, PORT


def serve(handler):
    """Serve until interrupted."""
    address = (HOST, PORT)
    print("listening on", address)
    handler.listen(address)
    return address
)py"},
    };
}

}  // namespace dovo::e2e
