-- A design with the shapes the parser knows.
library ieee;
use ieee.std_logic_1164.all;

package defs is
  constant WIDTH : integer := 8;
  type state_t is (IDLE, RUN, DONE);
  type small is range 0 to 15;
  type dist is range 0 to 1000
    units
      mm;
      cm = 10 mm;
    end units;
  type word_array is array (0 to 3) of bit;
  type pair is record
    lo, hi : bit;
    tag : integer;
  end record;
  function add(a, b : integer) return integer;
  procedure reset_all;
end package defs;

package body defs is
  function add(a, b : integer) return integer is
    variable sum : integer;
  begin
    sum := a + b;
    return sum;
  end function add;
  procedure reset_all is
  begin
    null;
  end procedure reset_all;
end package body defs;

entity counter is
  port (clk : in bit; q : out integer);
end entity counter;

architecture RTL of counter is
  signal a, b : bit;
  component adder is
    port (x : in bit);
  end component;
begin
  p1 : process (clk)
    variable n : integer := 0;
  begin
    if clk'event and clk = '1' then
      n := n + 1;
    end if;
  end process p1;
  u1 : adder port map (x => a);
  blk : block
  begin
  end block blk;
end architecture RTL;

configuration cfg of counter is
  for RTL
  end for;
end configuration cfg;

-- A backslash escapes nothing: the string is closed.
package strs is
  constant SEP : string := "\";
  constant AFTER_SEP : integer := 1;
end package strs;

-- Subprogram bodies closed by a bare "end;": each is its own, none nested in another.
package body strs is
  function first(a : integer) return integer is
  begin
    if a > 0 then
      return a;
    end if;
    return 0;
  end;
  procedure second(b : integer) is
    variable t : integer;
  begin
    t := b;
  end;
end package body strs;
