#!/usr/bin/env python3
"""Module doc string.

Lines at column 0 inside it start nothing.
"""
import os
import numpy as np, os.path as osp
from collections import OrderedDict as OD, deque
from .sibling import (first,
                      second as two)
from pkg.sub import *

LIMIT = 10
table = OrderedDict()
a, b = 1, 2
x = y = Widget(3)


@decorator(arg)
def top(p, q=3, *args, k: int = 4, **kw) -> Dict[str, int]:
    """Doc string of top.
def not_a_function():
    """
    local = p + q
    for i, (j, k2) in enumerate(args):
        total = i
    return local


class Base(object, metaclass=Meta):
    counter = 0

    def __init__(self, name):
        self.name = name
        self.items = []

    class Inner:
        def method(self):
            pass

    async def fetch(self, url: str) -> bytes:
        async for chunk in stream(url):
            pass
        async with lock:
            pass


class Derived(mod.Base, Mixin):
	def tabbed(self):
		self.flag = True
		if self.flag:
			value = 1
		else:
			value = 2
		while value:
			value -= 1
		try:
			pass
		finally:
			pass
		with open("f") as fh:
			data = fh.read()


class Generic[T]:
    def inside(self):
        pass


def no_colon()
    pass


if __name__ == "__main__":
    main()
