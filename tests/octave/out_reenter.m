function stop = out_reenter(generation, row, best)
% OUT_REENTER  An output function that calls tarnel itself, which must be refused.
  tarnel([], {'population', '2'; 'generations', '1'});
  stop = false;
end
