function f = shifted_sphere(x, centre)
% SHIFTED_SPHERE  Fitness of the minimisation example: squared distance from x to centre.
  f = sum((x - centre(:)) .^ 2);
end
