import os

LIMIT = 3

class Basket:
    size = 0

    def add(self, item):
        total = self.size + 1
        def check(x):
            return x
        class Local:
            pass
        return total

    def clear(self):
        self.size = 0

def main():
    value = 1
    return value
