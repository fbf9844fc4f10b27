function f = fit_reenter(x)
% FIT_REENTER  sum(x), after calling tarnel itself: directly, or inside try/catch (global reenter_mode).
  global reenter_mode reenter_caught
  if strcmp(reenter_mode, 'direct')
    tarnel([], {'population', '2'; 'generations', '1'});
  elseif strcmp(reenter_mode, 'caught')
    try
      tarnel([], {'population', '2'; 'generations', '1'});
    catch err
      reenter_caught{end + 1} = err.message;
    end
  elseif strcmp(reenter_mode, 'bad_arguments')
    try
      tarnel('f');  % fails its argument check
    catch err
      reenter_caught{end + 1} = err.message;
    end
  end
  f = sum(x);
end
